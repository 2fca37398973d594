// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

namespace tessvane {

// Each error has its destructor in errors.cpp: the class's type information and vtable are
// then made there alone, so that the Qt module, which uses the program's copy of the engine,
// throws exactly the types the program catches.

/// A setting whose stored text reads as no number of the kind it needs.
class UnreadableSetting : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~UnreadableSetting() override;
};

/// A setting that reads, but lies outside what a render can use.
class SettingOutOfRange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~SettingOutOfRange() override;
};

/// A grid or transform size that the engine cannot hold or compute, whoever asked for it.
class SizeOutOfRange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~SizeOutOfRange() override;
};

/// A pattern too finely detailed to be drawn as outlines in reasonable time and size; the message
/// names the expected size and suggests a raster image.
class TooDetailedForOutlines : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~TooDetailedForOutlines() override;
};

}  // namespace tessvane
