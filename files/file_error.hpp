// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

namespace tessvane {

/// A file that could not be read, written or understood; the message names the file and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A preset file that was read but does not hold a usable preset (invalid JSON, not an object, a
/// member missing).
class PresetError : public FileError {
public:
    using FileError::FileError;
};

/// An image file name whose extension names no format the encoder can write.
class ImageFormatError : public FileError {
public:
    using FileError::FileError;
};

}  // namespace tessvane
