// SPDX-License-Identifier: GPL-3.0-or-later
#include "input_fault.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tessvane {

void require(bool condition, const std::string& what) {
    if (!condition) {
        throw InputFault{what};
    }
}

std::string escaped(const std::exception& error) {
    // On a polymorphic reference typeid gives the thrown object's own type, not std::exception.
    const std::type_info& type = typeid(error);
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free releases it; when it fails,
    // the mangled name is used.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    const std::string name = status == 0 && demangled ? demangled.get() : type.name();
    return name + " escaped: " + error.what();
}

void abort_on_fault(std::string_view what, const std::string& fault) {
    if (!fault.empty()) {
        // A string_view need not end in a zero byte, so the precision limits what is printed.
        std::fprintf(stderr, "%.*s fault: %s\n", static_cast<int>(what.size()), what.data(),
                     fault.c_str());
        std::abort();
    }
}

}  // namespace tessvane
