// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string_view>

namespace tessvane {

/// The most UTF-8 bytes `file_name_part` keeps: a template or seed from a preset file can be any
/// length, and a file name holding two parts must stay within the usual limit of 255 bytes.
inline constexpr qsizetype MAX_NAME_PART_BYTES = 100;

/// `text` (UTF-8, as a setting stores it) as a piece of a file name: letters and digits
/// lowercased, every run of other characters turned into one '-', none at either end, cut after a
/// whole character to at most MAX_NAME_PART_BYTES bytes of UTF-8. "Ocean & Sky" gives
/// "ocean-sky", "../../etc/x" gives "etc-x": the result holds no '/', '.' or white space, so it
/// cannot lead into another folder. Empty when `text` holds no letter or digit.
QString file_name_part(std::string_view text);

/// The name a save dialog proposes for a pattern: "tessvane-<template>-<seed>.<suffix>" built from
/// `file_name_part` of each, leaving out a part that comes out empty ("tessvane.<suffix>" when
/// both do). `suffix` is the program's own, without the dot.
QString suggested_file_name(std::string_view template_name, std::string_view seed,
                            const QString& suffix);

}  // namespace tessvane
