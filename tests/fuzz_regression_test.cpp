// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_error.hpp"
#include "fixtures.hpp"
#include "png_encoder_check.hpp"
#include "preset_file.hpp"
#include "preset_input_check.hpp"
#include "zlib_stream_check.hpp"

namespace tessvane {
namespace {

// Replays stored fuzzer inputs through the same check functions the fuzz targets are named after,
// so that a fault once found shows up in an ordinary test run. A check answers with text: an empty
// fault means the input was handled properly, and for presets a separate rejection says why an
// input was turned down. The first test runs whole folders and asks only for no fault, the second
// pins the outcome of named seeds, and the third builds deeply nested presets in memory to probe
// the depth limit from both sides.
const std::filesystem::path CORPUS = std::filesystem::path(TESSVANE_FUZZ_CORPUS_DIR) / "preset";

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::exists(folder)) {
        return files;  // a fuzzer that has found nothing yet has no folder of findings
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Subfolders and the folder's README are no inputs; counting the README would also inflate
        // the number of seeds.
        if (entry.is_regular_file() && entry.path().filename() != "README.md") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes runs and their failure output
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// The seed is spliced in as raw JSON without quotes, so a caller can put an array or even
// malformed text in its place.
std::string preset_with_seed(const std::string& seed) {
    return R"({"template": "Ocean", "seed": )" + seed +
           R"(, "layers": 3, "scale": 6.0, "angular_strength": 0.2, "color_count": 2})";
}

TEST(FuzzRegression, every_seed_and_every_input_that_once_found_a_fault_is_handled_cleanly) {
    // Each fuzzer's seeds lie in fuzz/corpus/NAME/, the inputs with which it once found a fault in
    // tests/data/fuzz-regressions/NAME/.
    const struct {
        std::string name;
        // A plain function pointer is enough because the lambda below captures nothing. That
        // lambda passes on only the fault, since a preset that is properly refused counts as
        // handled.
        std::string (*examine)(std::string_view);
        // A lower bound, so seeds can be added freely while a wrong path or an emptied folder
        // fails instead of passing with nothing examined.
        std::size_t least_seeds;
    } targets[] = {
        {"preset", [](std::string_view bytes) { return examine_preset_input(bytes).fault; }, 40},
        {"zlib_stream", examine_zlib_stream_input, 10},
        {"png_encoder", examine_png_encoder_input, 10},
    };
    std::size_t regressions = 0;
    for (const auto& target : targets) {
        std::vector<std::filesystem::path> inputs =
            files_in(std::filesystem::path(TESSVANE_FUZZ_CORPUS_DIR) / target.name);
        ASSERT_GE(inputs.size(), target.least_seeds) << "the seeds of " << target.name;
        for (const auto& path : files_in(testing::data_path("fuzz-regressions/" + target.name))) {
            inputs.push_back(path);
            ++regressions;
        }
        for (const auto& path : inputs) {
            EXPECT_EQ(target.examine(testing::read_file(path)), "") << path;
        }
    }
    // The count runs over all targets together: one target without a findings folder is accepted,
    // but none at all points to a wrong data path.
    ASSERT_GT(regressions, 0U) << "no regression inputs found";
}

TEST(FuzzRegression, seeds_reach_the_outcome_they_were_written_for) {
    // An empty rejection means the input was loaded, read and rendered.
    const struct {
        const char* file;
        // Holds just the start of the expected message, so an entry may stop early, as the one for
        // missing-all.json does.
        std::string rejection;
    } cases[] = {
        {"golden-1.json", ""},
        {"golden-2.json", ""},
        {"golden-3.json", ""},
        {"golden-4.json", ""},
        {"bom.json", ""},
        {"limits-accepted.json", ""},
        {"tiny-scale.json", ""},
        {"escapes.json", ""},
        {"deep-member.json",
         "cannot load preset 'fuzz input': a value is nested more than 512 levels deep"},
        {"deep-top.json",
         "cannot load preset 'fuzz input': a value is nested more than 512 levels deep"},
        {"huge-1e400.json",
         "cannot load preset 'fuzz input': not valid JSON (a number is too large)"},
        {"long-overflow.json",
         "cannot load preset 'fuzz input': not valid JSON (a number is too large)"},
        {"long-invalid-string.json",
         "cannot load preset 'fuzz input': not valid JSON (byte 0xff that is no UTF-8 at offset "
         "2714)"},
        {"utf8-truncated.json",
         "cannot load preset 'fuzz input': not valid JSON (a UTF-8 character cut short at offset "
         "14)"},
        {"utf8-invalid-key.json",
         "cannot load preset 'fuzz input': not valid JSON (byte 0xff that is no UTF-8 at offset "
         "7)"},
        {"kind-true.json", "seed must be a number, got \"true\""},
        {"kind-array.json", "seed must be a number, got \"[1,\"2\",[3.5]]\""},
        {"huge-integer.json",
         "seed \"9.999999999999999e+22\" is too large to be read as a whole number"},
        {"limits-refused.json", "seed must be between 0 and 4294967295, got 4294967296"},
        {"too-tiny-scale.json", "region scale 1e-05 is too small for a 32-pixel image"},
        {"missing-all.json", "cannot load preset 'fuzz input': the members \"template\""},
    };
    for (const auto& c : cases) {
        const InputVerdict verdict = examine_preset_input(testing::read_file(CORPUS / c.file));
        EXPECT_EQ(verdict.fault, "") << c.file;
        // The message is cut to the expected length before comparing. For an empty expectation
        // this compares two empty strings and holds for any message, so the next check is needed
        // to tell acceptance from refusal.
        EXPECT_EQ(verdict.rejection.substr(0, c.rejection.size()), c.rejection) << c.file;
        EXPECT_EQ(verdict.rejection.empty(), c.rejection.empty()) << c.file;
    }
}

TEST(FuzzRegression, presets_nested_deeper_than_512_levels_are_refused_before_use) {
    const std::string too_deep =
        "cannot load preset 'p.json': a value is nested more than 512 levels deep";
    // The top-level object is the first level, so a member value may hold 511 more.
    EXPECT_EQ(parse_preset(preset_with_seed(nested_arrays(511)), "p.json").seed,
              nested_arrays(511));
    // The first case has 512 arrays inside the top-level object, 513 levels and so one too many.
    // The second opens two levels per repeat, 600 beyond the top. Several are never closed, yet
    // must be refused for their depth and not for their syntax, so the limit has to act while the
    // text is still being read. The cases of 200000 levels would strain the stack of anything that
    // recursed once per level.
    const std::string cases[] = {
        preset_with_seed(nested_arrays(512)),
        preset_with_seed(repeated("[{\"a\": ", 300) + "1"),
        preset_with_seed(std::string(200000, '[') + std::string(200000, ']')),
        std::string(200000, '['),
        repeated("{\"a\":", 200000),
    };
    for (const std::string& json : cases) {
        try {
            parse_preset(json, "p.json");
            // Reached only when parsing returns normally. It records the failure and lets the
            // remaining cases run; the text is cut to 80 characters because some cases are
            // hundreds of thousands long.
            ADD_FAILURE() << "no error for " << json.substr(0, 80);
        } catch (const PresetError& error) {
            EXPECT_EQ(std::string(error.what()), too_deep);
        }
    }
}

}  // namespace
}  // namespace tessvane
