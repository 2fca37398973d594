// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "options.hpp"
#include "render_context.hpp"
#include "standard_output.hpp"
#include "terrain_fit.hpp"

namespace tessvane::cli {

/// A fit the command line asks for, checked and ready to run.
struct FitRun {
    std::vector<std::filesystem::path> photo_paths;
    TerrainPhotos photos;
    FitRequest request;
    /// The image of each rank, from 1 on, when `-o` is given.
    std::vector<std::filesystem::path> images;
    std::optional<std::filesystem::path> sheet;
};

/// The settings as `tessvane-render` options, ready to paste into a shell:
/// "--template Ocean --seed 12 --layers 3 --scale 7.25 ... --colors '#556b2f,#8b7d6b'
/// --shares 0.6,0.4".
std::string settings_as_options(const SettingValues& values);

/// Reads the photos and makes them ready at every width, takes their colours (the count given,
/// else the one chosen from them), and checks every output (`-o` with {rank} replaced for each
/// rank, `--sheet` a .png), all before anything is written. Throws FileError for a photo that
/// cannot be read or is too small, or an output that cannot be written; UsageError for a colour
/// count outside 2..6, a sheet that is no PNG, or two outputs that are one file.
FitRun plan_fit(const Options& options);

/// Runs the fit, showing how far it has got on `terminal` when given, writes each candidate's
/// image (its settings inside, so that it reproduces itself) and the sheet, all or none of them,
/// then prints one line a candidate, best first: "RANK\tOPTIONS\tworst blend B" (see
/// settings_as_options), with "\tfitted T" when ranked by weights fitted to observers: the
/// fewest seconds they predict to find it in any photo at any width.
void run_fit(RenderContext& context, const FitRun& run, TextOutput& out,
             TextOutput* terminal = nullptr);

}  // namespace tessvane::cli
