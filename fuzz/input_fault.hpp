// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tessvane {

/// A broken invariant found while examining one fuzz input; ends its examination.
struct InputFault {
    std::string what;
};

/// Throws InputFault{what} unless `condition` holds.
void require(bool condition, const std::string& what);

/// "TYPE escaped: MESSAGE", for an exception that should never have left the code examined.
std::string escaped(const std::exception& error);

/// Runs `examine()` and returns what went wrong: the InputFault's text, an escaped exception, or
/// an empty string when it returned.
template <typename Examine>
std::string fault_of(const Examine& examine) {
    try {
        examine();
    } catch (const InputFault& fault) {
        return fault.what;
    } catch (const std::exception& error) {
        return escaped(error);
    } catch (...) {
        return "an exception that is no std::exception escaped";
    }
    return {};
}

/// For a fuzzer: prints `fault` under the name of `what` was examined and aborts, so that
/// libFuzzer keeps the input; does nothing for an empty fault.
void abort_on_fault(std::string_view what, const std::string& fault);

}  // namespace tessvane
