// SPDX-License-Identifier: GPL-3.0-or-later
// tessvane-render's Qt module, loaded as the program loads it: it must use the program's own
// engine and file layer, so that what it throws is caught by type with the program's type
// information, not a second copy of it.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "file_error.hpp"
#include "qt_parts.hpp"

namespace tessvane {
namespace {

TEST(QtModule, ThrowsTheProgramsOwnErrorTypes) {
    const QtParts* parts = available_qt_parts();
    ASSERT_NE(parts, nullptr) << qt_parts_source().missing;
    struct Case {
        std::string svg;
        const std::type_info& thrown;
    };
    const Case cases[] = {
        {"<svg>", typeid(FileError)},                                         // not well-formed
        {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", typeid(PresetError)},  // no settings
    };
    for (const Case& c : cases) {
        try {
            (void)parts->svg_preset(c.svg, "pattern.svg");
            ADD_FAILURE() << c.svg << " gave settings";
        } catch (const FileError& error) {
            // The same object, not an equal name: a second copy of the type information in the
            // module would have another address.
            EXPECT_EQ(&typeid(error), &c.thrown) << c.svg << ": " << typeid(error).name();
        }
    }
}

}  // namespace
}  // namespace tessvane
