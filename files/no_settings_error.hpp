// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

#include "file_error.hpp"

namespace tessvane {

/// A picture that was read and holds no settings at all: no image this program wrote (a PNG
/// without its settings chunk, a JPEG, a GIF...). The message says so and what to do instead;
/// what_it_is() says only the first ("it is a JPEG image without Tessvane settings"), for a caller
/// that gives advice of its own.
class NoSettingsError : public PresetError {
public:
    NoSettingsError(const std::string& message, const std::string& what_it_is)
        : PresetError(message), what_it_is_(what_it_is) {}
    const char* what_it_is() const noexcept { return what_it_is_.what(); }

private:
    // A runtime_error, whose copies share the text and never throw, as an exception's must not.
    std::runtime_error what_it_is_;
};

}  // namespace tessvane
