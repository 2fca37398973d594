// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_error.hpp"

namespace tessvane {

// Gives the three file errors their destructors out of line, each defaulted.
FileError::~FileError() = default;
PresetError::~PresetError() = default;
ImageFormatError::~ImageFormatError() = default;

}  // namespace tessvane
