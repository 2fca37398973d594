// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

namespace tessvane {

// Each error has its destructor in file_error.cpp: the class's type information and vtable are
// then made there alone, so that the Qt module, which uses the program's copy of the engine,
// throws exactly the types the program catches.

/// A file that could not be read, written or understood; the message names the file and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~FileError() override;
};

/// A preset file that was read but does not hold a usable preset (invalid JSON, not an object, a
/// member missing).
class PresetError : public FileError {
public:
    using FileError::FileError;
    ~PresetError() override;
};

/// An image file name whose extension names no format the encoder can write.
class ImageFormatError : public FileError {
public:
    using FileError::FileError;
    ~ImageFormatError() override;
};

}  // namespace tessvane
