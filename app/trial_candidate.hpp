// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <cstddef>
#include <filesystem>

#include "settings.hpp"
#include "target_trial_view.hpp"

namespace tessvane {

/// The side a trial's patterns are rendered at, as Find Better Seeds scores them.
inline constexpr std::size_t TRIAL_PATTERN_SIDE = 512;

/// The settled pattern of `values` (as exported) named `name`, with its preset text as source.
/// Throws SettingOutOfRange when the settings cannot be rendered.
TrialCandidate candidate_from_settings(const QString& name, const SettingValues& values);

/// A candidate from a file: the settings of a preset, or of a PNG or SVG this program wrote,
/// rendered; any other picture taken as it is (its middle square, at TRIAL_PATTERN_SIDE), with
/// its path as source. Named after the file. Throws FileError or PresetError when the file holds
/// neither, UnreadableSetting or SettingOutOfRange for settings that cannot be rendered.
TrialCandidate candidate_from_file(const std::filesystem::path& path);

/// A photo for a trial: the picture at `path` to show (its long side at most 2560 pixels) and
/// each candidate's score against it at `width_fraction`. Throws FileError when it cannot be
/// read or is too small to score against.
TrialPhoto trial_photo(const std::filesystem::path& path, const std::vector<TrialCandidate>& candidates,
                       double width_fraction);

}  // namespace tessvane
