// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "hostile_files.hpp"
#include "image_file.hpp"
#include "palette.hpp"
#include "preset_file.hpp"
#include "renderer.hpp"
#include "settings_file.hpp"
#include "version.hpp"

// Starts the tessvane-render program as a child process and checks what a user would see of it:
// the exit status, the text on its two output streams and the files it leaves behind. Each run
// goes through run_render, which returns an Outcome; score_lines and fit_lines turn the printed
// text of scoring and fitting runs back into numbers. Expected results come from stored fixtures,
// from the engine called in this process, or from a second run of the program that must agree with
// the first. The tests share no files: one that needs any makes its own temporary folder, so they
// can run in any order.
extern char** environ;

namespace tessvane {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    // Stays -1 when the child could not be started or was ended by a signal. An exit status lies
    // between 0 and 255, so -1 cannot be mistaken for one and a check for 0, 1 or 2 fails as it
    // should.
    int status = -1;
    std::string out;
    std::string err;
};

/// Where the standard output of a run goes.
enum class Stdout { captured, full_disk, closed };

/// Which program a run starts, and what it adds to this process's environment.
struct Launch {
    // The default is the path compiled in by the build. The test of the program without its Qt
    // module puts the path of a copy here instead.
    std::string program = TESSVANE_RENDER_PATH;
    // Appended after the inherited variables and not merged with them: a name that this process
    // already has would stand twice in the child's environment.
    std::vector<std::string> environment;  // "NAME=value"
};

/// Runs tessvane-render with `arguments` and waits for it; stdout and stderr go through files in
/// a folder of their own, so that they never show up among the outputs under test. A
/// `file_size_limit` above 0 limits the size of the files it writes (see FileSizeLimit); its
/// stdout and stderr must then stay below it too. `where` can send stdout to /dev/full instead, or
/// close it.
Outcome run_render(const std::vector<std::string>& arguments, std::uint64_t file_size_limit = 0,
                   Stdout where = Stdout::captured, const Launch& launch = {}) {
    // The folder has to outlive both the child, which writes into it, and the read_file calls at
    // the end; the Outcome keeps only the text read from it.
    const testing::TemporaryFolder capture;
    const std::string out_path = capture / "stdout";
    const std::string err_path = capture / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (where == Stdout::captured) {
        // File actions are carried out in the child, in the order they are added, so this
        // process's own streams stay as they are. The folder is new, so O_CREAT is enough and
        // there is no old text to truncate.
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0644);
    } else if (where == Stdout::full_disk) {
        // Opening this device succeeds but each write to it fails with ENOSPC, so the program
        // meets the fault when its text is written out and not when it starts.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else {
        // The open of the error file that follows still ends on descriptor 2, because the action
        // names its descriptor; descriptor 1 stays closed when the program starts.
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0644);
    // posix_spawn takes pointers to non-const characters but leaves the text alone, hence the
    // casts. The vector holds bare pointers into `launch` and `arguments`, so neither may change
    // or go away before the spawn.
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The null pointer is how the child finds the end of the list, since no count is passed. The
    // environment list ends the same way.
    argv.push_back(nullptr);
    std::vector<char*> environment;
    // Only the pointers are copied. The extra variables go into this list and not into the process
    // with setenv, so they end with the run and cannot reach a later one.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.push_back(*variable);
    }
    for (const std::string& variable : launch.environment) {
        environment.push_back(const_cast<char*>(variable.c_str()));
    }
    environment.push_back(nullptr);

    Outcome outcome;
    pid_t child = 0;
    // Optional, so that a run without a limit leaves this process's own limits alone and the reset
    // after the spawn has nothing to undo.
    std::optional<testing::FileSizeLimit> limit;
    if (file_size_limit > 0) {
        limit.emplace(file_size_limit);  // the child keeps it; this process drops it at once
    }
    // The program starts with SIGXFSZ at its default action, as from a shell, although this
    // process ignores it while a limit is in force: the program must ignore it itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the signal set stored in the attributes is ignored, and the child would
    // inherit the ignored SIGXFSZ. The tests with a size limit would then pass even if the program
    // did nothing about the signal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The path is used as it stands, with no search through PATH. Faults come back as the return
    // value and not through errno. The size limit must be in force during this call, because the
    // child inherits it here.
    const int spawned =
        posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environment.data());
    limit.reset();
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // No child exists in this case, so waiting for one would be wrong. The failure is recorded
    // without ending the test, and the returned status of -1 makes the caller's own check fail
    // too.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << launch.program;
        return outcome;
    }
    int wait_status = 0;
    // Waiting first and reading afterwards cannot hang, however much the child prints, because its
    // streams go to files and not to pipes that could fill up.
    waitpid(child, &wait_status, 0);
    // WEXITSTATUS means something only after a normal exit. A crash, or an end by SIGXFSZ, gives
    // -1.
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    // In the other two modes no file was made at out_path, so there is nothing to read and the
    // text is left empty.
    outcome.out = where == Stdout::captured ? testing::read_file(out_path) : "";
    outcome.err = testing::read_file(err_path);
    return outcome;
}

// Looks the entry up by its "file" member and returns a copy, since the loaded document ends with
// the function. An unknown name throws, which fails the test at once instead of letting it compare
// against an empty value.
nlohmann::json render_fixture(const std::string& file) {
    const auto renders = testing::load_json("renders.json");
    for (const auto& fixture : renders.at("renders")) {
        if (fixture.at("file") == file) {
            return fixture;
        }
    }
    throw std::runtime_error("no render fixture " + file);
}

// Builds the exact text that --palette prints: a hex colour to a line, with a line break after the
// last one too. Tests compare it with the whole of stdout, so a missing final line break or an
// extra line shows.
std::string palette_lines(const nlohmann::json& colors, const std::string& prefix = "") {
    std::string lines;
    for (const Color color : testing::palette_from_json(colors)) {
        lines += prefix + hex_color(color) + "\n";
    }
    return lines;
}

// Holds a written PNG against a fixture in two independent ways: by the hash recorded in
// renders.json and by the pixels of the stored reference image. A reference image that no longer
// matched its recorded hash would make one of the two checks fail.
void expect_pixels_of_fixture(const fs::path& written, const nlohmann::json& fixture) {
    const Image image = testing::load_png(written);
    const Image expected = testing::load_png(testing::data_path(fixture.at("file")));
    EXPECT_EQ(image.size, fixture.at("size").get<std::size_t>());
    EXPECT_EQ(testing::rgb_sha256(image), fixture.at("rgb_sha256").get<std::string>());
    EXPECT_TRUE(image.rgb == expected.rgb) << "pixels differ from " << fixture.at("file");
}

// Binary mode writes the bytes as given, NUL and invalid UTF-8 included, and replaces old content.
// The stream is a temporary, so it is flushed and closed by the end of the statement, and a
// program started next sees the whole text.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each setting as an option, with no preset involved. Both spellings occur, "--layers=3" in
// one word and "--scale 6.0" in two, so a parser that lost either would fail here.
TEST(CliRender, renders_the_settled_pattern_from_options) {
    const auto fixture = render_fixture("render_Ocean_731_1024.png");
    const testing::TemporaryFolder folder;
    const Outcome run = run_render({"--template", "Ocean", "--seed", "731", "--layers=3", "--scale",
                                    "6.0", "--angular-strength", "0.2", "--color-count", "2",
                                    "--size", "1024", "-o", folder / "ocean.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A run of one seed without --palette prints nothing. Stderr is empty as well because the seed
    // was given; a seed the program draws itself is reported there.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    expect_pixels_of_fixture(folder / "ocean.png", fixture);
}

// Takes the settings from a preset file written out of the fixture. Its seed is 4294967295, the
// largest one the program accepts, so a seed squeezed into a signed 32-bit number would show up as
// a different pattern. The image size is no preset member and has to be given as an option.
TEST(CliRender, renders_the_settled_pattern_from_a_preset_and_prints_its_palette) {
    const auto fixture = render_fixture("render_Marsh_4294967295_1024.png");
    const testing::TemporaryFolder folder;
    write_text(folder / "marsh.json", fixture.at("settings").dump(2));
    const Outcome run = run_render({"--preset", folder / "marsh.json", "--size=1024", "-o",
                                    folder / "marsh.png", "--palette"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, palette_lines(fixture.at("palette")));
    EXPECT_EQ(run.err, "");
    expect_pixels_of_fixture(folder / "marsh.png", fixture);
}

// Six options cover the six members of the saved preset, so nothing of the Marsh preset may
// remain. Values are read leniently: " 731" loses its space, and the two counts are cut and not
// rounded, 2.7 layers and 2.9 colours both giving 2.
TEST(CliRender, options_replace_preset_members_and_are_read_as_stored_settings) {
    const auto ocean = render_fixture("render_Ocean_731_1024.png");
    const testing::TemporaryFolder folder;
    write_text(folder / "marsh.json",
               render_fixture("render_Marsh_4294967295_1024.png").at("settings").dump());
    const Outcome run =
        run_render({"--preset", folder / "marsh.json", "--template", "Ocean", "--seed", " 731",
                    "--layers", "2.7", "--scale=6", "--angular-strength", "0.2", "--color-count",
                    "2.9", "--palette", "--save-preset", folder / "saved.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The palette is still the Ocean fixture's although that has 3 layers and this run 2: the
    // number of layers has no part in the colours.
    EXPECT_EQ(run.out, palette_lines(ocean.at("palette")));
    // The whole file is compared, so the order of the members, the indentation and the missing
    // line break at the end are fixed as well. The scale given as 6 is written as 6.0.
    EXPECT_EQ(testing::read_file(folder / "saved.json"),
              "{\n"
              "    \"template\": \"Ocean\",\n"
              "    \"seed\": 731,\n"
              "    \"layers\": 2,\n"
              "    \"scale\": 6.0,\n"
              "    \"angular_strength\": 0.2,\n"
              "    \"color_count\": 2\n"
              "}");
}

// Covers the two sources of colours besides a template: colours named on the command line and
// colours taken from a photo. Both must reach the printed palette, and those of the photo the
// saved preset too.
TEST(CliRender, own_colours_and_photo_colours_are_printed_and_saved) {
    const testing::TemporaryFolder folder;
    // Two flat areas: the top third dark green, the rest sand.
    QImage photo(90, 90, QImage::Format_RGB888);
    photo.fill(QColor(0xc0, 0xb0, 0x80));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 90; ++x) {
            photo.setPixelColor(x, y, QColor(0x20, 0x40, 0x20));
        }
    }
    ASSERT_TRUE(photo.save(QString::fromStdString((folder / "photo.png").string())));

    const Outcome own = run_render({"--seed", "5", "--colors", "#556B2F", "--palette"});
    ASSERT_EQ(own.status, 0) << own.err;
    // A palette line is "#", six digits and a line break, 8 characters. The colour was given in
    // capitals and is printed in small letters.
    EXPECT_EQ(own.out.substr(0, 8), "#556b2f\n");
    // One colour was given but two lines are expected, so the rest of the palette is filled up by
    // the program.
    EXPECT_EQ(std::count(own.out.begin(), own.out.end(), '\n'), 2);

    const Outcome taken = run_render({"--seed", "5", "--colors-from", folder / "photo.png",
                                      "--palette", "--save-preset", folder / "p.json"});
    ASSERT_EQ(taken.status, 0) << taken.err;
    // The green comes first although it covers only 30 of the 90 rows, so the order is not that of
    // the areas.
    EXPECT_EQ(taken.out, "#204020\n#c0b080\n");
    const std::string preset = testing::read_file(folder / "p.json");
    EXPECT_NE(preset.find("\"colors\": [\"#204020\", \"#c0b080\"]"), std::string::npos) << preset;
    // Only the presence of the shares is checked here, not their numbers.
    EXPECT_NE(preset.find("\"shares\": ["), std::string::npos) << preset;

    const Outcome missing =
        run_render({"--seed", "5", "--colors-from", folder / "none.jpg", "--palette"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("none.jpg"), std::string::npos) << missing.err;
}

/// A made-up terrain photo: blocks of `block` pixels in the given colours, chosen by a fixed rule.
void save_terrain(const std::filesystem::path& path, int width, int height, int block,
                  const std::vector<QColor>& colors) {
    QImage photo(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The rule uses block numbers, not pixels. With blocks of 6, the pixel (13, 7) lies in
            // block (2, 1): 2 * 7 + 1 * 13 + 2 * 1 = 29, 29 % 5 = 4, and with two colours 4 % 2 =
            // 0 picks the first. Of the five remainders two colours get three and two, so their
            // shares differ. `colors` must not be empty, as its size is a divisor.
            const int b = (x / block) * 7 + (y / block) * 13 + (x / block) * (y / block);
            photo.setPixelColor(x, y, colors[static_cast<std::size_t>(b % 5 % colors.size())]);
        }
    }
    // An ASSERT in a helper leaves only the helper. The test that called it goes on, marked as
    // failed, and its later checks may then fail for want of the photo.
    ASSERT_TRUE(photo.save(QString::fromStdString(path.string())));
}

/// The four numbers of a score line's last four fields, and what precedes them.
struct ScoreLine {
    // The path of the photo, "worst" for the summary line, or "seed 10", a tab and the path in a
    // run over several seeds.
    std::string label;
    // The directions differ: for colour and scale a smaller number is better, for edges and blend
    // a larger one. That is why the worst line holds the maximum of the first two and the minimum
    // of the other two.
    double colour = 0.0;
    double scale = 0.0;
    double edges = 0.0;
    double blend = 0.0;
};

// Parses what --score prints, one entry per line in the order printed. Lines of advice are passed
// over; any other line that does not fit is recorded as a failure and left out, so a caller should
// check the number of entries before it indexes them.
std::vector<ScoreLine> score_lines(const std::string& out) {
    // The label may itself contain tabs, so that "seed 10" and the path after it are captured
    // together. The four numbers must have exactly two decimals. Further fields after the blend
    // are accepted and dropped. Being static, the expression is compiled only once.
    static const std::regex line(
        R"(([^\n]*)\tcolour (\d+\.\d\d)\tscale (\d+\.\d\d)\tedges (\d+\.\d\d)\tblend (\d+\.\d\d)(?:\t[^\t\n]+)*)");
    std::vector<ScoreLine> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        if (text.starts_with("advice\t")) {
            continue;
        }
        std::smatch match;
        if (!std::regex_match(text, match, line)) {
            ADD_FAILURE() << "not a score line: " << text;
            continue;
        }
        lines.push_back({match[1], std::stod(match[2]), std::stod(match[3]), std::stod(match[4]),
                         std::stod(match[5])});
    }
    return lines;
}

// Runs one pattern against two photos and checks the summary line against the two lines above it,
// then repeats the run to show that the scores do not vary.
TEST(CliRender, scores_a_pattern_against_each_photo_and_the_worst_of_them) {
    const testing::TemporaryFolder folder;
    const std::string forest = folder / "forest.png";
    const std::string snow = folder / "snow.png";
    save_terrain(forest, 300, 200, 6, {QColor(0x3a, 0x4a, 0x26), QColor(0x60, 0x54, 0x38)});
    save_terrain(snow, 240, 240, 9, {QColor(0xee, 0xf0, 0xf2), QColor(0x80, 0x84, 0x88)});
    // The colours come from the forest photo, which is what makes the comparison of the two colour
    // scores below predictable.
    const std::vector<std::string> pattern = {"--template",    "Woodland", "--seed",        "3",
                                              "--color-count", "2",        "--colors-from", forest,
                                              "--size",        "256"};

    std::vector<std::string> both = pattern;
    both.insert(both.end(), {"--score", forest, "--score", snow, "-o", folder / "p.png"});
    const Outcome scored = run_render(both);
    ASSERT_EQ(scored.status, 0) << scored.err;
    const std::vector<ScoreLine> lines = score_lines(scored.out);
    ASSERT_EQ(lines.size(), 3u) << scored.out;
    EXPECT_EQ(lines[0].label, forest);
    EXPECT_EQ(lines[1].label, snow);
    EXPECT_EQ(lines[2].label, "worst");
    // Coloured from the forest, the pattern is far closer in colour to it than to the snow.
    EXPECT_LT(lines[0].colour, lines[1].colour);
    // Comparing doubles exactly is sound here. Rounding to two decimals keeps the order of
    // numbers, so the larger of the rounded values is the rounded larger value, and equal text
    // parses to equal doubles.
    EXPECT_EQ(lines[2].colour, std::max(lines[0].colour, lines[1].colour));
    EXPECT_EQ(lines[2].scale, std::max(lines[0].scale, lines[1].scale));
    EXPECT_EQ(lines[2].edges, std::min(lines[0].edges, lines[1].edges));
    EXPECT_EQ(lines[2].blend, std::min(lines[0].blend, lines[1].blend));
    EXPECT_TRUE(fs::exists(folder / "p.png"));

    // The same command prints the same numbers; one photo prints no worst line.
    EXPECT_EQ(run_render(both).out, scored.out);
    std::vector<std::string> one = pattern;
    one.insert(one.end(), {"--score", forest, "--pattern-width", "0.5"});
    const Outcome single = run_render(one);
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(score_lines(single.out).size(), 1u);
}

// Works by pairs of runs: two pictures that differ only in what lies under transparent pixels, or
// in a transparent margin, must give the same output. No score is compared with a fixed number.
TEST(CliRender, transparent_photo_pixels_count_nowhere) {
    const testing::TemporaryFolder folder;
    save_terrain(folder / "terrain.png", 320, 240, 8,
                 {QColor(0x3a, 0x4a, 0x26), QColor(0x60, 0x54, 0x38), QColor(0x80, 0x78, 0x50)});
    const QImage terrain(QString::fromStdString((folder / "terrain.png").string()));
    // The terrain inside a larger picture whose other pixels are transparent and hold a loud
    // colour: straight alpha, so that the colour is stored under them.
    const auto framed = [&](const std::string& name, int left, int top, int extra, QColor hidden) {
        QImage picture(terrain.width() + extra, terrain.height() + extra,
                       QImage::Format_RGBA8888);
        picture.fill(QColor(hidden.red(), hidden.green(), hidden.blue(), 0));
        for (int y = 0; y < terrain.height(); ++y) {
            for (int x = 0; x < terrain.width(); ++x) {
                picture.setPixelColor(left + x, top + y, terrain.pixelColor(x, y));
            }
        }
        ASSERT_TRUE(picture.save(QString::fromStdString((folder / name).string())));
    };
    // The terrain with a transparent hole holding a loud colour.
    const auto holed = [&](const std::string& name, QColor hidden) {
        QImage picture = terrain.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 60; y < 140; ++y) {
            for (int x = 100; x < 180; ++x) {
                picture.setPixelColor(x, y, QColor(hidden.red(), hidden.green(), hidden.blue(), 0));
            }
        }
        ASSERT_TRUE(picture.save(QString::fromStdString((folder / name).string())));
    };
    // With 80 extra pixels each picture is 400 x 320. In the first the terrain sits in the top
    // left corner, so the margin lies to the right and below; in the second an offset of 40 leaves
    // 40 pixels on each side.
    framed("right.png", 0, 0, 80, QColor(255, 0, 255));
    framed("around.png", 40, 40, 80, QColor(255, 255, 255));
    holed("hole-red.png", QColor(255, 0, 0));
    holed("hole-blue.png", QColor(0, 0, 255));
    // The copy needs a name of its own because the loop below replaces the plain picture's path
    // throughout the expected output. Under the name terrain.png the path of the photo scored
    // against would be rewritten along with it.
    fs::copy_file(folder / "terrain.png", folder / "pattern.png");

    // Both helpers put the path of the varying picture last; the loop relies on that when it takes
    // the path with back().
    const auto colours_and_scores = [&](const std::string& photo) {
        return std::vector<std::string>{"--template", "Woodland", "--seed", "3", "--size", "128",
                                        "--color-count", "3", "--colors-from", folder / photo,
                                        "--palette", "--score", folder / photo};
    };
    const auto pattern_scores = [&](const std::string& picture) {
        return std::vector<std::string>{"--score", folder / "terrain.png", "--pattern",
                                        folder / picture};
    };
    const struct {
        std::vector<std::string> with_transparency;
        std::vector<std::string> without;
    } cases[] = {
        // Transparent margins: the same as the picture cut to what shows.
        {colours_and_scores("right.png"), colours_and_scores("terrain.png")},
        {colours_and_scores("around.png"), colours_and_scores("terrain.png")},
        {pattern_scores("around.png"), pattern_scores("pattern.png")},
        // A hole: whatever colour it holds, the same.
        {colours_and_scores("hole-red.png"), colours_and_scores("hole-blue.png")},
        {pattern_scores("hole-red.png"), pattern_scores("hole-blue.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.with_transparency[c.with_transparency.size() - 1]);
        const Outcome transparent = run_render(c.with_transparency);
        const Outcome plain = run_render(c.without);
        ASSERT_EQ(transparent.status, 0) << transparent.err;
        ASSERT_EQ(plain.status, 0) << plain.err;
        // The lines differ only in the file names they give.
        std::string expected = plain.out;
        const std::string from = c.without.back();
        const std::string to = c.with_transparency.back();
        // The search resumes after the text just inserted, not at its start, so a new name that
        // contained the old one could not be replaced again without end.
        for (auto at = expected.find(from); at != std::string::npos;
             at = expected.find(from, at + to.size())) {
            expected.replace(at, from.size(), to);
        }
        // Makes sure that scores were printed at all. Otherwise two outputs that both lacked them
        // could be equal and pass.
        EXPECT_NE(transparent.out.find("\tblend "), std::string::npos) << transparent.out;
        EXPECT_EQ(transparent.out, expected);
    }
}

// Gets the expected ranking from a first run that lists all eight seeds, sorts it here, and
// compares it with what --best 3 chooses by itself in a second run.
TEST(CliRender, best_seeds_are_printed_best_first_and_only_their_images_written) {
    const testing::TemporaryFolder folder;
    const std::string forest = folder / "forest.png";
    save_terrain(forest, 300, 200, 6, {QColor(0x3a, 0x4a, 0x26), QColor(0x60, 0x54, 0x38)});
    const std::vector<std::string> search = {"--template", "Woodland", "--seeds", "10-17",
                                             "--score",    forest,     "--size",  "128"};
    const Outcome every = run_render(search);
    ASSERT_EQ(every.status, 0) << every.err;
    const std::vector<ScoreLine> lines = score_lines(every.out);
    // The range includes both ends: 10 to 17 are 8 seeds.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].label, "seed 10\t" + forest);

    std::vector<std::string> best = search;
    best.insert(best.end(), {"--best", "3", "-o", folder / "best-{seed}.png"});
    const Outcome chosen = run_render(best);
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    // Three score lines, then the paths written.
    std::vector<ScoreLine> ranked;
    std::vector<std::string> written;
    std::istringstream in(chosen.out);
    for (std::string text; std::getline(in, text);) {
        // Score lines contain tabs and the paths of written files do not, which is enough to tell
        // the two kinds of line apart.
        if (text.find('\t') == std::string::npos) {
            written.push_back(text);
        } else {
            ranked.push_back(score_lines(text + "\n").front());
        }
    }
    ASSERT_EQ(ranked.size(), 3u) << chosen.out;
    std::vector<ScoreLine> sorted = lines;
    // Best means the highest blend. The stable sort leaves seeds with equal printed blends in
    // ascending order, which is the order expected of the program for ties.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScoreLine& a, const ScoreLine& b) { return a.blend > b.blend; });
    std::vector<std::string> expected_files;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ranked[i].label, sorted[i].label);
        EXPECT_EQ(ranked[i].blend, sorted[i].blend);
        // Takes the number out of the label: "seed " is 5 characters long, so in "seed 12", a tab
        // and a path, the tab is at 7 and 7 - 5 = 2 characters are taken.
        const std::string seed = sorted[i].label.substr(5, sorted[i].label.find('\t') - 5);
        expected_files.push_back(folder / ("best-" + seed + ".png"));
    }
    EXPECT_EQ(written, expected_files);
    // Counts the files in the folder itself, so an image written for a seed that did not make the
    // best three is noticed even though it is not listed. The photo lies there too, hence the test
    // on the name.
    std::size_t images = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        images += entry.path().filename().string().starts_with("best-") ? 1 : 0;
    }
    EXPECT_EQ(images, 3u);
}

// Closes the loop between searching and rendering: the file written for a chosen seed, given back
// as --preset, must score exactly what the search printed. The cases vary the file format and the
// options that change how the pattern is drawn.
TEST(CliRender, each_best_seed_listed_scores_the_same_again_from_the_file_written) {
    const testing::TemporaryFolder folder;
    const std::string forest = folder / "forest.png";
    save_terrain(forest, 300, 200, 5, {QColor(0x3a, 0x4a, 0x26), QColor(0x60, 0x54, 0x38),
                                       QColor(0x9a, 0x8c, 0x64)});
    const struct {
        std::string extension;
        std::vector<std::string> options;
    } cases[] = {
        {".png", {}},
        {".svg", {"--seamless"}},
        {".png", {"--drawing-size", "300", "--cells", "50"}},
    };
    for (const auto& c : cases) {
        // The first and third case both use the folder "png"; create_directories accepts one that
        // is already there, and files of the same name are replaced by the later case.
        const fs::path written = folder / c.extension.substr(1);
        fs::create_directories(written);
        std::vector<std::string> best = {"--template", "Woodland", "--seeds", "20-25",
                                         "--score",    forest,     "--size",  "160",
                                         "--best",     "2",        "-o",
                                         written / ("best-{seed}" + c.extension)};
        best.insert(best.end(), c.options.begin(), c.options.end());
        const Outcome chosen = run_render(best);
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        // Counted so that the test cannot pass without having checked a line; --best 2 must give
        // two.
        std::size_t listed = 0;
        std::istringstream in(chosen.out);
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("seed ")) {
                continue;
            }
            ++listed;
            // The file carries what drew it: at the size searched it scores the line listed.
            const std::string seed = line.substr(5, line.find('\t') - 5);
            const std::string file = written / ("best-" + seed + c.extension);
            // Only the size and the photo are repeated. The options of the case, such as
            // --seamless or --cells 50, are left out on purpose of the check: they have to come
            // from the file.
            const Outcome again = run_render({"--preset", file, "--size", "160", "--score", forest});
            ASSERT_EQ(again.status, 0) << again.err;
            // A run of one seed prints no "seed" label, so it is put in front before comparing.
            // Only the first line of the output takes part; what may follow it is cut off.
            EXPECT_EQ("seed " + seed + "\t" + again.out.substr(0, again.out.find('\n')), line)
                << c.extension;
        }
        EXPECT_EQ(listed, 2u) << chosen.out;
    }
}

TEST(CliRender, a_photo_that_cannot_be_scored_against_fails_with_one_line) {
    const testing::TemporaryFolder folder;
    std::ofstream(folder / "notes.jpg") << "not a picture";
    save_terrain(folder / "tiny.png", 20, 20, 2, {QColor(0, 0, 0), QColor(255, 255, 255)});
    // Three stages at which a photo can fail: it does not exist, it exists but is no picture, or
    // it is a picture of 20 x 20 pixels, too small to measure.
    const struct {
        std::string photo;
        std::string message;
    } cases[] = {
        {folder / "none.jpg", "none.jpg"},
        {folder / "notes.jpg", "cannot score against '" + (folder / "notes.jpg").string() + "'"},
        {folder / "tiny.png", "pixels wide"},
    };
    for (const auto& c : cases) {
        const Outcome failed =
            run_render({"--seed", "1", "--score", c.photo, "-o", folder / "never.png"});
        EXPECT_EQ(failed.status, 1) << c.photo;
        EXPECT_EQ(failed.out, "");
        EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
        EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
        // The photo has to be looked at before the image is written, since a failed run may leave
        // no image.
        EXPECT_FALSE(fs::exists(folder / "never.png"));
    }
}

// Checks the geometry of a pattern made of square cells together with its plates: each plate is a
// 1-bit image at the requested resolution, and taken together the plates must account for each
// pixel once.
TEST(CliRender, a_digital_pattern_with_separations_writes_one_plate_a_colour) {
    const testing::TemporaryFolder folder;
    const Outcome run =
        run_render({"--seed", "5", "--size", "60", "--color-count", "3", "--cells", "7",
                    "--min-feature", "30", "--separations", "--dpi", "300", "-o",
                    folder / "digital.png", "--save-preset", folder / "digital.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string preset = testing::read_file(folder / "digital.json");
    EXPECT_NE(preset.find(",\n    \"cells\": 7,\n    \"min_feature\": 30.0\n}"), std::string::npos)
        << preset;
    const Image image = testing::load_png(folder / "digital.png");
    // For each pixel, the number of plates on which it is black, stored row by row.
    std::vector<int> plates_at(60 * 60, 0);
    for (int k = 1; k <= 3; ++k) {
        const fs::path plate_path = folder / ("digital-" + std::to_string(k) + ".png");
        QImage plate(QString::fromStdString(plate_path.string()));
        ASSERT_FALSE(plate.isNull()) << plate_path;
        EXPECT_EQ(plate.depth(), 1);
        EXPECT_EQ(plate.dotsPerMeterX(), dots_per_metre(300));
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                // The comparison is made before the addition, so a black pixel adds 1 and any
                // other 0.
                plates_at[static_cast<std::size_t>(y * 60 + x)] +=
                    plate.pixel(x, y) == qRgb(0, 0, 0);
            }
        }
    }
    for (std::size_t y = 0; y < 60; ++y) {
        for (std::size_t x = 0; x < 60; ++x) {
            // A count of 0 would be a gap between two colours and 2 an overlap. Neither may occur,
            // as no trap was asked for.
            ASSERT_EQ(plates_at[y * 60 + x], 1) << y << ", " << x;
            // Cells of 60 / 7 pixels: each pixel has the colour of its cell's first pixel.
            const std::size_t top = (((y + 1) * 7 - 1) / 60) * 60 / 7;
            // Worked for the column x = 9: (10 * 7 - 1) / 60 = 1 is the cell and 1 * 60 / 7 = 8
            // its first pixel. For x = 7, (8 * 7 - 1) / 60 = 0 gives cell 0, starting at 0. Since
            // 60 is no multiple of 7, cells are 8 or 9 pixels wide; multiplying by 60 before
            // dividing by 7 keeps the starts exact.
            const std::size_t left = (((x + 1) * 7 - 1) / 60) * 60 / 7;
            ASSERT_EQ(image.pixel(y, x), image.pixel(top, left)) << y << ", " << x;
        }
    }
}

// A round trip for both swatch formats: the palette is written to a file, read back with
// --colors-from, and must be printed exactly as the first run printed it.
TEST(CliRender, swatch_files_hold_the_palette_and_give_it_back_as_own_colours) {
    const testing::TemporaryFolder folder;
    const Outcome palette = run_render({"--template", "Woodland", "--seed", "4242", "--color-count",
                                        "4", "--size", "64", "--palette"});
    ASSERT_EQ(palette.status, 0) << palette.err;
    for (const std::string name : {"p.gpl", "p.ase"}) {
        const Outcome written =
            run_render({"--template", "Woodland", "--seed", "4242", "--color-count", "4", "--size",
                        "64", "-o", folder / name});
        ASSERT_EQ(written.status, 0) << written.err;
        // Another template and count: the file's colours and count win.
        const Outcome read = run_render(
            {"--template", "Desert", "--seed", "1", "--colors-from", folder / name, "--palette"});
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, palette.out) << name;
    }
    const std::string gimp = testing::read_file(folder / "p.gpl");
    // The entries are named after template, seed and band, counted from 1, so band 4 is the last
    // of the four colours. The comment lines of the file name the same bands.
    EXPECT_NE(gimp.find("\tWoodland 4242 band 4\n"), std::string::npos) << gimp;
    EXPECT_NE(gimp.find("# Woodland 4242 band 1: "), std::string::npos) << gimp;
}

// Follows settings from a preset into a PNG and back out. The image is first made at 64 pixels and
// then used as the preset of a render at 1024, which must match the stored fixture pixel for
// pixel.
TEST(CliRender, images_carry_their_settings_and_start_a_render_as_a_preset_would) {
    const auto fixture = render_fixture("render_Ocean_731_1024.png");
    const testing::TemporaryFolder folder;
    write_text(folder / "ocean.json", fixture.at("settings").dump());
    const Outcome first = run_render({"--preset", folder / "ocean.json", "--size", "64", "--dpi",
                                      "150", "-o", folder / "a.png"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The preset's settings, and the weights of the image's drawing.
    PatternSettings carried = load_settings_file(folder / "a.png").settings;
    // The image records one weight for each of the fixture's 3 layers, which the preset does not
    // have. They are checked and then cleared, because the comparison below covers the whole
    // settings object.
    EXPECT_EQ(carried.layer_weights.size(), 3U);
    carried.layer_weights.clear();
    EXPECT_EQ(carried, load_preset_file(folder / "ocean.json"));
    const QImage written(QString::fromStdString(folder / "a.png"));
    EXPECT_EQ(written.dotsPerMeterX(), 5906);  // 150 / 0.0254, rounded
    EXPECT_EQ(written.text("Software").toStdString(), "Tessvane " + std::string(VERSION));

    // The image stands in for the preset: same palette, same pattern at the fixture's size.
    const Outcome second = run_render(
        {"--preset", folder / "a.png", "--size", "1024", "--palette", "-o", folder / "b.png"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, palette_lines(fixture.at("palette")));
    expect_pixels_of_fixture(folder / "b.png", fixture);

    // Written without any settings, so it is a valid PNG that still cannot serve as a preset. The
    // refusal must say so and not call the image broken.
    write_image(folder / "plain.png", Image(4));
    const Outcome refused = run_render({"--preset", folder / "plain.png", "--palette"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tessvane-render: error: cannot load settings from '" +
                               (folder / "plain.png").string() +
                               "': the image carries no Tessvane settings (only PNG images "
                               "exported by Tessvane do)\n");
}

TEST(CliRender, seamless_changes_the_shapes_but_not_the_colours) {
    const testing::TemporaryFolder folder;
    const std::vector<std::string> settings = {"--template", "Woodland",      "--seed",
                                               "4242",       "--color-count", "4",
                                               "--size",     "128",           "--palette"};
    auto plain_arguments = settings;
    plain_arguments.insert(plain_arguments.end(), {"-o", folder / "plain.png"});
    auto seamless_arguments = settings;
    seamless_arguments.insert(seamless_arguments.end(),
                              {"--seamless", "-o", folder / "seamless.png"});
    const Outcome plain = run_render(plain_arguments);
    const Outcome seamless = run_render(seamless_arguments);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(seamless.status, 0) << seamless.err;
    // Equal palettes mean that --seamless touches only the drawing and does not use up random
    // numbers that the colours depend on.
    EXPECT_EQ(seamless.out, plain.out);

    // The process renders what the engine renders seamlessly for the settled state.
    const PatternSettings woodland = load_settings_file(folder / "seamless.png").settings;
    GeneralGenerator generator(0);
    // Called for its effect on the generator, and its result is dropped: the render that follows
    // goes on from the state the palette leaves behind. Without this call, or with it after the
    // render, the expected image would be another one.
    generate_palette("Woodland", 4, 4242, generator);
    const Image expected =
        render(128, read_renderable(woodland), generator, Tiling::seamless).image;
    EXPECT_TRUE(testing::load_png(folder / "seamless.png").rgb == expected.rgb);
    // Shows that the option does something. If it were ignored, the plain and the seamless image
    // would be the same and the colours alone would not reveal it.
    EXPECT_FALSE(testing::load_png(folder / "plain.png").rgb == expected.rgb);
}

// Covers two settings of the drawing: that the seamless choice survives a trip through a preset,
// and that --drawing-size separates the grid the pattern is computed on from the size of the
// image.
TEST(CliRender, a_seamless_preset_renders_seamlessly_and_a_drawing_size_keeps_the_pattern) {
    const testing::TemporaryFolder folder;
    // --seamless is kept by --save-preset, and that preset alone renders the same tile.
    const Outcome saved = run_render({"--template", "Woodland", "--seed", "4242", "--color-count",
                                      "4", "--seamless", "--size", "96", "-o",
                                      folder / "option.png", "--save-preset",
                                      folder / "tile.json"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(testing::read_file(folder / "tile.json").find(",\n    \"seamless\": true\n}"),
              std::string::npos);
    // The run names neither the template nor --seamless, so an equal image proves that both were
    // taken from the preset.
    const Outcome loaded =
        run_render({"--preset", folder / "tile.json", "--size", "96", "-o", folder / "preset.png"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_TRUE(testing::load_png(folder / "preset.png").rgb ==
                testing::load_png(folder / "option.png").rgb);

    // Drawn at 48 and shown at 144: what the engine makes of the settled state.
    const Outcome enlarged = run_render({"--preset", folder / "tile.json", "--drawing-size", "48",
                                         "--size", "144", "-o", folder / "enlarged.png"});
    ASSERT_EQ(enlarged.status, 0) << enlarged.err;
    const PatternSettings tile = load_settings_file(folder / "tile.json").settings;
    GeneralGenerator generator(0);
    // As in the test before, the palette is generated only to bring the generator into the state
    // in which the program starts to draw.
    generate_palette("Woodland", 4, 4242, generator);
    const Image expected =
        render(144, read_renderable(tile), generator, Tiling::seamless, 48).image;
    EXPECT_TRUE(testing::load_png(folder / "enlarged.png").rgb == expected.rgb);
}

// Vector files cannot be compared byte by byte with a PNG, so they are turned into pixels by an
// outside rasteriser and compared colour by colour.
TEST(CliRender, svg_and_pdf_show_the_png_pattern_and_carry_its_settings) {
    const testing::TemporaryFolder folder;
    const std::vector<std::string> settings = {"--template",    "Woodland", "--seed", "4242",
                                               "--color-count", "4",        "--size", "128",
                                               "--seamless",    "--palette"};
    const auto run_to = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = settings;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_render(arguments);
    };
    const Outcome png = run_to({"-o", folder / "p.png"});
    const Outcome svg = run_to({"-o", folder / "v.svg"});
    // The extension is written in mixed case and must still be recognised as PDF.
    const Outcome pdf = run_to({"--dpi", "150", "-o", folder / "v.Pdf"});
    ASSERT_EQ(png.status, 0) << png.err;
    ASSERT_EQ(svg.status, 0) << svg.err;
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(svg.out, png.out);

    // The same settled, seamless pattern as the PNG.
    const Image image = testing::load_png(folder / "p.png");
    Palette palette;
    // Reads the palette back from the text printed. Lines are 8 characters long, so `at` steps
    // from "#" to "#" and the digits start one further on.
    for (std::size_t at = 0; at + 8 <= png.out.size(); at += 8) {
        // For "#556b2f" the number is 0x556b2f. Shifting by 16 leaves 0x55, shifting by 8 leaves
        // 0x556b, which the cast cuts to 0x6b, and the last cast keeps 0x2f.
        const unsigned long rgb = std::stoul(png.out.substr(at + 1, 6), nullptr, 16);
        palette.push_back({static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)});
    }
    ASSERT_EQ(palette.size(), 4u);
    for (const auto& [file, rasteriser] : {std::pair{"v.svg", testing::Rasteriser::rsvg},
                                           std::pair{"v.Pdf", testing::Rasteriser::pdftoppm}}) {
        const QImage raster = testing::rasterised(folder / file, 128, rasteriser);
        std::size_t matching = 0;
        for (std::size_t r = 0; r < 128; ++r) {
            for (std::size_t c = 0; c < 128; ++c) {
                // Pixels on an outline may be a mixture of two colours after rasterising. Each is
                // therefore assigned to the nearest palette colour before it is compared with the
                // PNG.
                matching += testing::nearest_color(
                                palette, raster.pixel(static_cast<int>(c), static_cast<int>(r))) ==
                            image.pixel(r, c);
            }
        }
        // 99 percent of the 16384 pixels is 16220 in whole numbers, so up to 164 pixels, those on
        // outlines, may fall to the neighbouring colour.
        EXPECT_GE(matching, 128u * 128u * 99 / 100) << file;
    }

    // The SVG stands in for a preset; its size in millimetres follows --dpi.
    const Outcome again = run_render(
        {"--preset", folder / "v.svg", "--size", "128", "--dpi", "254", "-o", folder / "w.svg"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(load_settings_file(folder / "w.svg").settings,
              load_settings_file(folder / "p.png").settings);
    // 128 pixels at 254 dots per inch are 128 * 25.4 / 254 = 12.8 mm.
    EXPECT_NE(testing::read_file(folder / "w.svg").find("width=\"12.8mm\" height=\"12.8mm\""),
              std::string::npos);
}

// With no seed given, the program has to tell the user which one it took, or the pattern could not
// be made again. The test reads the seed from stderr and finds the file through it.
TEST(CliRender, draws_and_reports_a_seed_when_none_is_given) {
    const testing::TemporaryFolder folder;
    const Outcome run = run_render({"--save-preset", folder / "{seed}.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch match;
    // The expression must match the whole of stderr, so nothing but this line may be printed. The
    // matches point into run.err, which has to stay unchanged while they are in use.
    ASSERT_TRUE(std::regex_match(run.err, match, std::regex("tessvane-render: seed (\\d+)\n")))
        << run.err;
    EXPECT_LE(std::stoll(match[1]), 9999);
    const PatternSettings saved = load_preset_file(folder / (match[1].str() + ".json"));
    // Also shows that "{seed}" in a file name is filled in for a single run, not only with
    // --seeds. The settings hold the seed as text, hence the comparison of strings.
    EXPECT_EQ(saved.seed, match[1].str());
}

// Treats single runs as the truth: the files and palettes of a batch over seeds 7 to 9 must equal
// those of three separate runs, which rules out state carried over from one seed to the next.
TEST(CliRender, seeds_give_each_seed_the_files_a_single_run_gives) {
    const testing::TemporaryFolder folder;
    const std::vector<std::string> settings = {"--template", "Woodland", "--color-count",
                                               "3",          "--size",   "64"};
    auto batch_arguments = settings;
    batch_arguments.insert(batch_arguments.end(),
                           {"--seeds", "7-9", "--palette", "-o", folder / "w-{seed}.png",
                            "--save-preset", folder / "w-{seed}.json"});
    const Outcome batch = run_render(batch_arguments);
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, "");

    std::string expected_out;
    for (const std::string seed : {"7", "8", "9"}) {
        SCOPED_TRACE("seed " + seed);
        auto single_arguments = settings;
        // The three single runs write to the same two names, so each comparison has to be done
        // before the next pass replaces the files.
        single_arguments.insert(single_arguments.end(),
                                {"--seed", seed, "--palette", "-o", folder / "single.png",
                                 "--save-preset", folder / "single.json"});
        const Outcome single = run_render(single_arguments);
        ASSERT_EQ(single.status, 0) << single.err;
        std::istringstream colors(single.out);
        for (std::string line; std::getline(colors, line);) {
            // In a batch each colour is preceded by its seed, as in "7: #556b2f", since the
            // palettes of several seeds follow each other on one stream.
            expected_out += seed + ": " + line + "\n";
        }
        const fs::path image = folder / ("w-" + seed + ".png");
        const fs::path preset = folder / ("w-" + seed + ".json");
        // After a seed's palette come the paths it wrote, the image before the preset. A single
        // run prints no paths.
        expected_out += image.string() + "\n" + preset.string() + "\n";
        EXPECT_TRUE(testing::load_png(image).rgb == testing::load_png(folder / "single.png").rgb);
        EXPECT_EQ(load_preset_file(preset).seed, seed);
        EXPECT_EQ(testing::read_file(preset), testing::read_file(folder / "single.json"));
    }
    EXPECT_EQ(batch.out, expected_out);
}

// Runs a long table of bad inputs, each in a freshly filled folder. Every case must end with the
// given status, print nothing on stdout and one line on stderr, and leave the folder exactly as it
// was before the run.
TEST(CliRender, failures_exit_with_one_line_and_leave_every_file_as_it_was) {
    struct Case {
        std::vector<std::string> arguments;  // "{dir}" stands for the scratch folder
        // In the table 2 stands for a command line that is refused as such, and 1 for settings or
        // files that turn out to be unusable.
        int status;
        std::string message;  // the whole message, or a part of it when `exact` is false
        bool exact = true;
    };
    // Some cases depend on how names are filled in. With seeds 1 to 11, "x1{seed}.png" for seed 1
    // and "x{seed}.png" for seed 11 both become x11.png, a clash between two different seeds. The
    // names keep.*, pipe.json, link.json and the like refer to the files that the loop below puts
    // into each folder.
    const std::vector<Case> cases = {
        {{"--bogus", "-o", "{dir}/new.png"}, 2, "unknown option \"--bogus\""},
        {{"-o", "{dir}/new.png", "--seed"}, 2, "--seed needs a value"},
        {{"--size", "1", "-o", "{dir}/keep.png"},
         2,
         "--size must be a whole number from 2 to 16384, got \"1\""},
        {{"--drawing-size", "20000", "-o", "{dir}/keep.png"},
         2,
         "--drawing-size must be a whole number from 2 to 16384, got \"20000\""},
        {{"--seed", "5"},
         2,
         "nothing to do: give -o FILE, --palette, --save-preset FILE or --score PHOTO"},
        {{"--cells", "0", "-o", "{dir}/keep.png"},
         2,
         "--cells must be a whole number from 1 to the image size, got \"0\""},
        {{"--cell-mm", "3", "-o", "{dir}/keep.png"},
         2,
         "--cell-mm needs --dpi to turn millimetres into pixels"},
        {{"--min-feature", "-4", "-o", "{dir}/keep.png"},
         2,
         "--min-feature must be a number of at least 0, got \"-4\""},
        {{"--separations", "--trap", "nan", "-o", "{dir}/keep.png"},
         2,
         "--trap must be a number of at least 0, got \"nan\""},
        {{"--seeds", "1-3", "-o", "{dir}/keep.png"}, 2, "must contain {seed}", false},
        {{"--seed", "-1", "-o", "{dir}/keep.png"},
         1,
         "seed must be between 0 and 4294967295, got -1"},
        {{"--seed", "1", "--layers", "abc", "--save-preset", "{dir}/keep.json"},
         1,
         "layers must be a number, got \"abc\""},
        {{"--color-count", "0", "--seed", "1", "-o", "{dir}/keep.png"},
         1,
         "color count must be between 1 and 256, got 0"},
        // No seed given: the drawn seed is reported only once everything has been checked.
        {{"-o", "{dir}/new.xyz"}, 1, "the extension '.xyz' names no supported image format", false},
        {{"-o", "{dir}/new"}, 1, "has no extension", false},
        {{"--seed", "1", "-o", "{dir}/none/new.png"}, 1, "does not exist", false},
        // Two outputs that are one file, by name, through a link, a hard link or "..", in one job
        // or across jobs, are refused before either is written.
        {{"--seed", "1", "-o", "{dir}/same.png", "--save-preset", "{dir}/same.png"},
         2,
         "same.png' are the same file: the second would replace the first",
         false},
        {{"--seed", "1", "-o", "{dir}/new.png", "--save-preset", "{dir}/link.json"},
         2,
         "link.json' are the same file",
         false},
        {{"--seed", "1", "-o", "{dir}/hard.png", "--save-preset", "{dir}/keep.png"},
         2,
         "keep.png' are the same file",
         false},
        {{"--seed", "1", "-o", "{dir}/new-10.png/../new.png", "--save-preset", "{dir}/new.png"},
         2,
         "new.png' are the same file",
         false},
        {{"--seeds", "1-11", "-o", "{dir}/x{seed}.png", "--save-preset", "{dir}/x1{seed}.png"},
         2,
         "x11.png' (seed 1) and -o '",
         false},
        // The palette is not printed when the preset text cannot be formed.
        {{"--seed", "1", "--template", "x\xff", "--palette", "--save-preset", "{dir}/new.json"},
         1,
         "template name is not valid UTF-8",
         false},
        {{"--preset", "{dir}/missing.json", "-o", "{dir}/new.png"}, 1, "missing.json", false},
        {{"--preset", "{dir}/keep.png", "--palette"}, 1, "keep.png", false},
        // Reading these once waited for ever or allocated until the process died.
        {{"--preset", "{dir}/pipe.json", "--palette"}, 1, "it is a named pipe, not a file", false},
        {{"--preset", "/dev/zero", "--palette"},
         1,
         "cannot read '/dev/zero': it is a device, not a file"},
        // Seed 10's image name is a folder, so seed 9's image must not be written either.
        {{"--seeds", "9-10", "-o", "{dir}/new-{seed}.png"}, 1, "new-10.png", false},
        // A photo or a preset that cannot be used is a file at fault, as a preset is.
        {{"--colors-from", "{dir}/keep.png", "--palette"},
         1,
         "cannot take colours from '{dir}/keep.png': it is no picture in a format this program "
         "reads"},
        {{"--colors-from", "{dir}/huge-photo.png", "--palette"},
         1,
         "cannot take colours from '{dir}/huge-photo.png': the picture is 100000 × 100000 pixels, "
         "more than the",
         false},
        {{"--colors-from", "{dir}/cut.jpg", "--palette"},
         1,
         "cannot take colours from '{dir}/cut.jpg': the picture's data is damaged or cut short"},
        // A cut PNG photo gives the one line of ours, nothing of the decoder's before it, however
        // it is read.
        {{"--colors-from", "{dir}/cut-photo.png", "--palette"},
         1,
         "cannot take colours from '{dir}/cut-photo.png': the picture's data is damaged or cut "
         "short"},
        {{"--seed", "1", "--score", "{dir}/cut-photo.png", "-o", "{dir}/new.png"},
         1,
         "cannot score against '{dir}/cut-photo.png': the picture's data is damaged or cut short"},
        {{"--score", "{dir}/whole-photo.png", "--pattern", "{dir}/cut-photo.png"},
         1,
         "cannot score '{dir}/cut-photo.png': the picture's data is damaged or cut short"},
        {{"--seed", "1", "--score", "{dir}/clear.png", "-o", "{dir}/new.png"},
         1,
         "cannot score against '{dir}/clear.png': the picture has no opaque pixel"},
        // A photo too low for targets is refused for its height, not for the targets' width.
        {{"--seed", "1", "--score", "{dir}/row.png", "-o", "{dir}/new.png"},
         1,
         "cannot score against '{dir}/row.png': the photo is 1 pixel high as measured (400 x 1 "
         "pixels); at least 8 are needed"},
        // Named for what they are: an empty file, a picture's name on what is none, a name that
        // is no UTF-8 (escaped, so that the line stays text).
        {{"--preset", "{dir}/empty.json", "--palette"},
         1,
         "cannot load preset '{dir}/empty.json': the file is empty"},
        {{"--preset", "{dir}/fake.png", "--palette"},
         1,
         "cannot load settings from '{dir}/fake.png': it is named .png but is no PNG image (it "
         "does not start as one)"},
        {{"--preset", "{dir}/odd\xff\xfe.json", "--palette"},
         1,
         "cannot read '{dir}/odd\\xff\\xfe.json': ",
         false},
        // The drawing grid bounds a preset's cells, and is named.
        {{"--preset", "{dir}/cells.json", "--size", "64", "--drawing-size", "16", "-o",
          "{dir}/new.png"},
         1,
         "cells must be between 1 and the drawing size 16, got 20"},
        {{"--seed", "1", "--scale", "5000", "--color-count", "4", "--size", "2048", "-o",
          "{dir}/fine.svg"},
         1,
         "the pattern is too finely detailed for vector output: its outlines would have about ",
         false},
    };

    // Every file that must not load as settings, through --preset.
    const testing::TemporaryFolder hostile_folder;
    // Written once here and copied into each case's folder later. The names and the expected
    // reasons come from the helper, so a file added there is tested without a change here.
    const std::vector<testing::HostileFile> hostile =
        testing::write_hostile_files(hostile_folder.path());
    std::vector<Case> all = cases;
    for (const testing::HostileFile& file : hostile) {
        // The helper gives only the reason, without the text before it, so these cases look for a
        // part of the message.
        all.push_back({{"--preset", "{dir}/" + file.name, "--palette"}, 1, file.reason, false});
    }
    // A JPEG cut in the middle of its pixels.
    QImage photo(256, 256, QImage::Format_RGB888);
    // The varied pixels give the compressed files a good amount of picture data, so that a cut at
    // half their length leaves the start intact and the pixels incomplete.
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb(x, y, (x * y) % 256));
        }
    }
    ASSERT_TRUE(photo.save(QString::fromStdString((hostile_folder / "photo.jpg").string())));
    const std::string jpeg = testing::read_file(hostile_folder / "photo.jpg");
    const std::string cut_jpeg = jpeg.substr(0, jpeg.size() / 2);
    ASSERT_TRUE(photo.save(QString::fromStdString((hostile_folder / "photo.png").string())));
    const std::string whole_png = testing::read_file(hostile_folder / "photo.png");
    QImage row(400, 1, QImage::Format_RGB888);
    row.fill(QColor(0x3a, 0x4a, 0x26));
    ASSERT_TRUE(row.save(QString::fromStdString((hostile_folder / "row.png").string())));
    QImage clear(64, 64, QImage::Format_RGBA8888);
    clear.fill(QColor(0x3a, 0x4a, 0x26, 0));
    ASSERT_TRUE(clear.save(QString::fromStdString((hostile_folder / "clear.png").string())));

    // A new folder for each case keeps a failure from spreading: whatever one run damages, the
    // next starts from the same files.
    for (const Case& c : all) {
        const testing::TemporaryFolder folder;
        write_text(folder / "keep.png", "an image from before");
        write_text(folder / "keep.json", "a preset from before");
        fs::create_directory(folder / "new-10.png");
        // The link points to new.png, which does not exist yet. Writing to new.png and to
        // link.json would therefore create one and the same file, which the program can only find
        // out by following the link.
        fs::create_symlink("new.png", folder / "link.json");
        // Two names for one file on disk. No comparison of paths shows this, only the identity of
        // the file itself.
        fs::create_hard_link(folder / "keep.png", folder / "hard.png");
        ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
        write_text(folder / "huge-photo.png", testing::png_with_chunks(100000, 100000, {}));
        write_text(folder / "cut.jpg", cut_jpeg);
        write_text(folder / "whole-photo.png", whole_png);
        write_text(folder / "cut-photo.png", whole_png.substr(0, whole_png.size() / 2));
        fs::copy_file(hostile_folder / "row.png", folder / "row.png");
        fs::copy_file(hostile_folder / "clear.png", folder / "clear.png");
        write_text(folder / "empty.json", "");
        write_text(folder / "fake.png", "a note, not a picture");
        write_text(folder / "cells.json",
                   R"({"template": "Ocean", "seed": 1, "layers": 3, "scale": 6.0,
                       "angular_strength": 0.2, "color_count": 2, "cells": 20})");
        for (const testing::HostileFile& file : hostile) {
            fs::copy_file(hostile_folder / file.name, folder / file.name);
        }
        // Takes a picture of the folder as a map from path to content, so that a file added,
        // removed, renamed or changed all make two maps differ.
        const auto contents = [&] {
            std::map<std::string, std::string> files;
            for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
                // Opening the named pipe for reading would wait for a writer without end. The
                // pipe, the folder and the link without a target are therefore only noted as
                // present.
                files[entry.path().string()] =
                    entry.is_regular_file() ? testing::read_file(entry.path()) : "(no file)";
            }
            return files;
        };
        const auto before = contents();

        std::vector<std::string> arguments = c.arguments;
        std::string line;
        for (std::string& argument : arguments) {
            // Collected before the placeholder is replaced, so the trace of a failure shows
            // "{dir}" and not the path of a temporary folder.
            line += " " + argument;
            if (const auto at = argument.find("{dir}"); at != std::string::npos) {
                argument.replace(at, 5, folder.path().string());
            }
        }
        SCOPED_TRACE(line);
        std::string message = c.message;
        if (const auto at = message.find("{dir}"); at != std::string::npos) {
            message.replace(at, 5, folder.path().string());
        }
        const Outcome run = run_render(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        if (c.exact) {
            EXPECT_EQ(run.err, "tessvane-render: error: " + message + "\n");
        } else {
            EXPECT_TRUE(run.err.starts_with("tessvane-render: error: ")) << run.err;
            EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
            // Holds when the first line break is the last character, so the message takes exactly
            // one line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
        EXPECT_EQ(contents(), before);
    }
}

// Here the input is valid and the fault comes from the place written to: a pipe, a full device or
// a limit on file size. The old file must survive with all its bytes, which an output written
// directly over it would not allow.
TEST(CliRender, write_faults_exit_with_one_line_and_leave_the_old_file) {
    const testing::TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::string old_bytes(8192, '\0');
    // The values repeat every 251 bytes, which does not divide the 4096 of the limit, so a file
    // cut, shifted or partly rewritten at that boundary would not look like the old one.
    for (std::size_t i = 0; i < old_bytes.size(); ++i) {
        old_bytes[i] = static_cast<char>(i % 251);
    }
    write_text(folder / "old.bmp", old_bytes);
    write_text(folder / "old.json", old_bytes);
    const auto before = testing::folder_contents(folder.path());
    // Longer than the file size limit, so that its preset cannot be written under it either.
    const std::string long_template(5000, 'T');

    // A limit of 0 means none, so the first two cases fail through the target alone and the others
    // through the size of what is written.
    const struct {
        std::vector<std::string> arguments;
        std::uint64_t file_size_limit;
        std::string target;
        std::string reason;
    } cases[] = {
        // The named pipe comes first: a renderer that renamed files over special files would,
        // run as root, replace /dev/full the same way.
        {{"--save-preset", folder / "pipe"}, 0, folder / "pipe", "it is a named pipe, not a file"},
        {{"--save-preset", "/dev/full"}, 0, "/dev/full", "No space left on device"},
        {{"--size", "64", "-o", folder / "old.bmp"}, 4096, folder / "old.bmp", "File too large"},
        {{"--template", long_template, "--save-preset", folder / "old.json"},
         4096,
         folder / "old.json",
         "File too large"},
        {{"--size", "256", "-o", folder / "new.svg"}, 4096, folder / "new.svg", "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + c.reason);
        // The seed is fixed so that stderr holds the error alone; a seed drawn by the program
        // could add a line of its own.
        std::vector<std::string> arguments = {"--seed", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = run_render(arguments, c.file_size_limit);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "tessvane-render: error: cannot write '" + c.target + "': " + c.reason + "\n");
        EXPECT_TRUE(testing::folder_contents(folder.path()) == before) << "the folder changed";
        // Uses symlink_status so that a link put in the device's place would be seen as a link and
        // not followed.
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/full")));
        ASSERT_FALSE(HasFailure()) << "stopping at the first fault";
    }

    // A device that accepts what is written is a valid target: the rule is not that special files
    // are refused, only that failures are reported.
    const Outcome discarded = run_render({"--seed", "1", "--save-preset", "/dev/null"});
    EXPECT_EQ(discarded.status, 0);
    EXPECT_EQ(discarded.err, "");
}

/// The names in `folder`, hidden ones included.
std::set<std::string> file_names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Goes further than a single output: when one of several files of a seed fails, the ones already
// finished must not appear either. The unit is the seed, so in a batch the seeds completed earlier
// are kept.
TEST(CliRender, a_runs_files_are_written_all_or_nothing) {
    const std::string long_template(3000, 'T');
    // The preset of seed 9 with the long template, whose size is the limit below: seed 10's
    // preset is one byte longer, and only it fails.
    std::uint64_t preset_bytes = 0;
    {
        const testing::TemporaryFolder scratch;
        ASSERT_EQ(run_render({"--seed", "9", "--template", long_template, "--save-preset",
                              scratch / "p.json"})
                      .status,
                  0);
        preset_bytes = fs::file_size(scratch / "p.json");
    }
    // The image's own name, 250 + 4 characters for ".png", takes 254 bytes and would pass where
    // names may have 255. Only "-1.png" with its 6 characters goes beyond that, so the fault lies
    // in a derived name.
    const std::string long_stem(250, 'n');  // its plates' names take 256 bytes
    struct Case {
        std::vector<std::string> arguments;
        std::uint64_t file_size_limit;
        std::string message;
        /// The names the folder holds afterwards besides those it held before.
        std::set<std::string> added;
    };
    // In the third case the obstacle belongs to seed 2, yet nothing of seed 1 may be written:
    // names are checked for the whole batch first. In the last case the fault shows only while
    // writing, so seed 9 is kept and the message has to say so.
    const std::vector<Case> cases = {
        // The image and its plates are complete when the preset fails: none of them lands, and
        // the old image stays.
        {{"--seed", "1", "--template", long_template, "--size", "64", "--separations", "-o",
          "{dir}/old.png", "--save-preset", "{dir}/new.json"},
         2048,
         "cannot write '{dir}/new.json': File too large",
         {}},
        // Plates' names are checked with the image's, before anything is written.
        {{"--seed", "1", "--size", "16", "--separations", "-o", "{dir}/" + long_stem + ".png"},
         0,
         "cannot write '{dir}/" + long_stem + "-1.png': the name is 256 bytes long",
         {}},
        {{"--seeds", "1-2", "--size", "16", "--separations", "-o", "{dir}/s{seed}.png"},
         0,
         "cannot write '{dir}/s2-2.png': it is a folder",
         {}},
        // Seed 9 is kept whole; of seed 10, whose image was complete, nothing stays.
        {{"--seeds", "9-10", "--template", long_template, "--size", "16", "-o", "{dir}/s{seed}.png",
          "--save-preset", "{dir}/s{seed}.json"},
         preset_bytes,
         "seed 10: cannot write '{dir}/s10.json': File too large (the files of the seed before it "
         "are written, nothing of it is)",
         {"s9.png", "s9.json"}},
    };
    for (const Case& c : cases) {
        const testing::TemporaryFolder folder;
        write_text(folder / "old.png", "an image from before");
        fs::create_directory(folder / "s2-2.png");
        const std::set<std::string> before = file_names(folder.path());
        const auto with_folder = [&](std::string text) {
            // Replaces each occurrence and searches from the start again. That ends only because
            // the folder's path does not itself contain "{dir}".
            for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
                text.replace(at, 5, folder.path().string());
            }
            return text;
        };
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments) {
            arguments.push_back(with_folder(argument));
        }
        SCOPED_TRACE(arguments.back());
        const Outcome run = run_render(arguments, c.file_size_limit);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.starts_with("tessvane-render: error: " + with_folder(c.message)))
            << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        std::set<std::string> expected = before;
        expected.insert(c.added.begin(), c.added.end());
        // Compares names and not just the files asked for, so a temporary file left behind, even a
        // hidden one, makes the sets differ.
        EXPECT_EQ(file_names(folder.path()), expected);
        EXPECT_EQ(testing::read_file(folder / "old.png"), "an image from before");
        // A run of seeds lists what it wrote, image first.
        EXPECT_EQ(run.out, c.added.empty() ? "" : with_folder("{dir}/s9.png\n{dir}/s9.json\n"));
    }
}

// Fills a real file system of 120 kB to see that a batch stops between seeds and not within one.
// It is skipped where mounting is not possible, so it proves nothing in a run without root.
TEST(CliRender, a_batch_that_fills_the_disk_keeps_whole_seeds_only) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const testing::TemporaryFolder folder;
    const std::string disk = folder / "disk";
    fs::create_directory(disk);
    if (std::system(("mount -t tmpfs -o size=120k tmpfs '" + disk + "' 2>/dev/null").c_str()) !=
        0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const Outcome run = run_render(
        {"--seeds", "1-9", "--size", "1024", "--separations", "-o", disk + "/b{seed}.png"});
    // The names are read while the disk is still mounted; afterwards the folder beneath it would
    // be seen, which is empty.
    const std::set<std::string> names = file_names(disk);
    // Unmounting comes before the first check, because an ASSERT that fails leaves the test at
    // once. The mount would then remain, and the temporary folder could not be removed.
    std::system(("umount '" + disk + "'").c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(": No space left on device (the files of the "), std::string::npos)
        << run.err;
    // Each seed has its image and both plates, or nothing; the first seeds fit.
    ASSERT_TRUE(names.contains("b1.png")) << run.err;
    for (int seed = 1; seed <= 9; ++seed) {
        const std::string stem = "b" + std::to_string(seed);
        // Each test for a name counts as 0 or 1, so the sum says how many of a seed's three files
        // are there. One or two would be a seed cut in half.
        const int present = names.contains(stem + ".png") + names.contains(stem + "-1.png") +
                            names.contains(stem + "-2.png");
        EXPECT_TRUE(present == 0 || present == 3) << stem;
    }
    // Whole seeds add three names each, so one stray name breaks the multiple of 3 even if its own
    // name fits none of the patterns above.
    EXPECT_EQ(names.size() % 3, 0u) << "a temporary file was left";
}

// Crosses five kinds of output with three ways of choosing seeds, 15 runs in all, and compares the
// names in the folder with those expected. Contents are left to other tests.
TEST(CliRender, every_output_option_works_with_seeds_best_and_score) {
    // The photo lies in a folder of its own, so the output folder holds nothing but what the run
    // wrote and can be compared as a whole.
    const testing::TemporaryFolder photos;
    const std::string forest = photos / "forest.png";
    save_terrain(forest, 300, 200, 6, {QColor(0x3a, 0x4a, 0x26), QColor(0x60, 0x54, 0x38)});
    struct Output {
        std::vector<std::string> arguments;
        /// The files of seed S, "S" standing for it.
        std::vector<std::string> files;
    };
    const std::vector<Output> outputs = {
        {{"-o", "o{seed}.png", "--separations", "--trap", "1", "--dpi", "300"},
         {"oS.png", "oS-1.png", "oS-2.png"}},
        {{"-o", "o{seed}.svg", "--separations"}, {"oS.svg", "oS-1.svg", "oS-2.svg"}},
        {{"-o", "o{seed}.pdf", "--separations", "--trap-mm", "0.1", "--dpi", "600"},
         {"oS.pdf", "oS-1.pdf", "oS-2.pdf"}},
        {{"-o", "o{seed}.gpl"}, {"oS.gpl"}},
        {{"-o", "o{seed}.ase", "--save-preset", "p{seed}.json"}, {"oS.ase", "pS.json"}},
    };
    struct Mode {
        std::vector<std::string> arguments;
        /// The seeds written; none for --best, whose seeds are read from its score lines.
        std::vector<std::string> seeds;
    };
    const std::vector<Mode> modes = {
        {{"--seeds", "1-2"}, {"1", "2"}},
        {{"--seeds", "1-3", "--score", forest, "--best", "2"}, {}},
        {{"--seed", "4", "--score", forest}, {"4"}},
    };
    for (const Output& output : outputs) {
        for (const Mode& mode : modes) {
            const testing::TemporaryFolder folder;
            std::vector<std::string> arguments = {"--size", "32", "--color-count", "2"};
            arguments.insert(arguments.end(), mode.arguments.begin(), mode.arguments.end());
            // Only file names contain "{seed}", so that is the mark by which they are recognised
            // and moved into the folder; all other arguments are passed on as they are.
            for (const std::string& argument : output.arguments) {
                arguments.push_back(argument.find("{seed}") != std::string::npos
                                        ? (folder / argument).string()
                                        : argument);
            }
            std::string line;
            for (const std::string& argument : arguments) {
                line += " " + argument;
            }
            SCOPED_TRACE(line);
            const Outcome run = run_render(arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            std::vector<std::string> seeds = mode.seeds;
            if (seeds.empty()) {
                // With --best 2 the output starts with two score lines, and the paths follow. The
                // text is cut after the second line break, since score_lines would report a path
                // as a failure.
                for (const ScoreLine& score : score_lines(run.out.substr(
                         0, run.out.find('\n', run.out.find('\n') + 1) + 1))) {
                    seeds.push_back(score.label.substr(5, score.label.find('\t') - 5));
                }
                ASSERT_EQ(seeds.size(), 2u) << run.out;
            }
            std::set<std::string> expected;
            for (const std::string& seed : seeds) {
                for (std::string name : output.files) {
                    // Replaces the first "S" only, which is why the names in the table contain no
                    // other: for seed 2, "oS-1.png" becomes "o2-1.png".
                    name.replace(name.find('S'), 1, seed);
                    expected.insert(name);
                }
            }
            EXPECT_EQ(file_names(folder.path()), expected);
        }
    }
}

// Tries both sides of a boundary in the PNG writer: with 255 colours the image is expected to be
// indexed, with 256 to be plain RGB.
TEST(CliRender, every_colour_count_up_to_256_is_written_as_png) {
    const testing::TemporaryFolder folder;
    const struct {
        std::string count;
        char colour_type;  // PNG's: 3 indexed, 2 RGB
    } cases[] = {{"255", 3}, {"256", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const fs::path path = folder / (c.count + ".png");
        const Outcome run = run_render({"--seed", "1", "--size", "96", "--color-count", c.count,
                                        "--palette", "--separations", "-o", path});
        ASSERT_EQ(run.status, 0) << run.err;
        // The colour type is at offset 25: 8 bytes of signature, 4 of length, 4 of chunk type, 4
        // each of width and height, and 1 of bit depth come before it.
        EXPECT_EQ(testing::read_file(path).at(25), c.colour_type);
        const Image image = testing::load_png(path);
        std::set<std::string> used;
        // The pixels are stored as three bytes each, so the step is 3. The set keeps each colour
        // once, which spares a search in the output for all 9216 pixels.
        for (std::size_t p = 0; p < image.rgb.size(); p += 3) {
            used.insert(hex_color({image.rgb[p], image.rgb[p + 1], image.rgb[p + 2]}));
        }
        // Every pixel in a colour of the palette, and many of them used.
        for (const std::string& color : used) {
            EXPECT_NE(run.out.find(color + "\n"), std::string::npos) << color;
        }
        // Without this, an image in a single colour of the palette would pass the check above.
        EXPECT_GT(used.size(), 100u);
        // Plates are numbered from 1, so the last has the number of colours in its name, as in
        // 256-256.png. If it exists, the numbering went all the way.
        EXPECT_TRUE(fs::exists(folder / (c.count + "-" + c.count + ".png")));
    }
}

// Output that is lost must not look like success: a script that reads the palette would otherwise
// go on with nothing. This applies to --help and --version as well.
TEST(CliRender, a_standard_output_that_cannot_be_written_is_an_error) {
    const testing::TemporaryFolder folder;
    const struct {
        std::vector<std::string> arguments;
        Stdout where;
        std::string reason;
    } cases[] = {
        {{"--seed", "5", "--palette"}, Stdout::full_disk, "No space left on device"},
        {{"--help"}, Stdout::full_disk, "No space left on device"},
        {{"--version"}, Stdout::full_disk, "No space left on device"},
        {{"--seeds", "1-2", "-o", folder / "s{seed}.png", "--size", "8"},
         Stdout::full_disk,
         "No space left on device"},
        {{"--seed", "5", "--palette"}, Stdout::closed, "Bad file descriptor"},
        {{"--version"}, Stdout::closed, "Bad file descriptor"},
        // Known before anything is written: no image lands in the folder.
        {{"--seed", "5", "--palette", "-o", folder / "closed.png", "--size", "8"},
         Stdout::closed,
         "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.where == Stdout::closed ? " closed" : " full"));
        // The 0 means no limit on file size; the fault comes from stdout alone.
        const Outcome run = run_render(c.arguments, 0, c.where);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "tessvane-render: error: cannot write to standard output: " + c.reason + "\n");
    }
    EXPECT_FALSE(fs::exists(folder / "closed.png"));
    // Without anything to print, a closed standard output is no fault.
    const Outcome quiet =
        run_render({"--seed", "5", "-o", folder / "quiet.png", "--size", "8"}, 0, Stdout::closed);
    // The counterpart of the cases above: an unusable stdout matters only to a run that has
    // something to print.
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(testing::load_png(folder / "quiet.png").size == 8);
}

// Watches the program's library loading from outside, through the dynamic loader's own log. Jobs
// that do without Qt must not load it, which includes writing and reading PNG files.
TEST(CliRender, only_the_jobs_that_need_qt_load_it) {
    const testing::TemporaryFolder folder;
    write_image(folder / "plain.png", Image(4));
    const Outcome made = run_render({"--seed", "3", "--size", "64", "-o", folder / "made.png",
                                     "--save-preset", folder / "p.json"});
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool loads_qt;
    };
    // The extension .PNG in capitals must take the same route as .png. Two cases fail, in status 1
    // and still without Qt, so an error is no reason to load it either.
    const std::vector<Case> cases = {
        {{"--version"}, 0, false},
        {{"--bogus"}, 2, false},
        {{"--seed", "1", "--size", "64", "-o", folder / "a.png", "--palette"}, 0, false},
        {{"--preset", folder / "p.json", "--size", "64", "-o", folder / "b.PNG"}, 0, false},
        {{"--seed", "1", "-o", folder / "none/c.png"}, 1, false},
        {{"--seed", "1", "--size", "64", "-o", folder / "a.bmp"}, 0, true},
        {{"--seed", "1", "--size", "64", "-o", folder / "a.svg"}, 0, true},
        // A PNG's settings are read from its chunks, without Qt.
        {{"--preset", folder / "made.png", "--palette"}, 0, false},
        {{"--preset", folder / "plain.png", "--palette"}, 1, false},
        {{"--seed", "1", "--colors-from", folder / "made.png", "--palette"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        // The dynamic loader lists every library it loads on standard error.
        const Outcome run =
            run_render(c.arguments, 0, Stdout::captured, {.environment = {"LD_DEBUG=libs"}});
        EXPECT_EQ(run.status, c.status);
        // Guards the check below. If the loader had written no log, the name of the Qt library
        // would be missing for that reason alone and the cases without Qt would pass unproved.
        EXPECT_NE(run.err.find("calling init: "), std::string::npos) << "no LD_DEBUG output";
        // Status and library are all that can be checked here, because the program's own messages
        // are mixed with the loader's on stderr.
        EXPECT_EQ(run.err.find("libQt6Core") != std::string::npos, c.loads_qt);
    }
}

// The first half shows what a copy of the program can do on its own, compared with the installed
// one; the second half shows that the remaining jobs fail with a message naming both the job and
// the module.
TEST(CliRender, without_its_qt_module_only_the_jobs_that_need_it_fail) {
    const testing::TemporaryFolder folder;
    write_image(folder / "plain.png", Image(4));
    const Outcome made =
        run_render({"--seed", "3", "--size", "64", "-o", folder / "a.png", "--palette"});
    ASSERT_EQ(made.status, 0) << made.err;
    // A copy of the program in a folder of its own, where no module lies beside it.
    const fs::path program = folder / "bin/tessvane-render";
    fs::create_directory(folder / "bin");
    fs::copy_file(TESSVANE_RENDER_PATH, program);
    fs::permissions(program, fs::perms::owner_all);
    // Passed to run_render in place of the default Launch, so these runs start the copy and add
    // nothing to the environment.
    const Launch alone{program, {}};

    const Outcome png = run_render({"--seed", "3", "--size", "64", "-o", folder / "b.png",
                                    "--palette", "--save-preset", folder / "b.json"},
                                   0, Stdout::captured, alone);
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.out, made.out);
    // Compares the bytes of the files and not only the pixels: the settings and other data inside
    // the image have to be the same too.
    EXPECT_EQ(testing::read_file(folder / "b.png"), testing::read_file(folder / "a.png"));
    const Outcome from_image =
        run_render({"--preset", folder / "b.png", "--palette"}, 0, Stdout::captured, alone);
    EXPECT_EQ(from_image.status, 0) << from_image.err;
    EXPECT_EQ(from_image.out, made.out);
    // PDF documents are written by the program itself, outlines and settings alike.
    const Outcome pdf = run_render({"--seed", "3", "--size", "64", "-o", folder / "b.pdf"}, 0,
                                   Stdout::captured, alone);
    EXPECT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_TRUE(testing::read_file(folder / "b.pdf").starts_with("%PDF-"));
    const Outcome help = run_render({"--help"}, 0, Stdout::captured, alone);
    EXPECT_EQ(help.status, 0);
    // The line break right after "png" makes sure that no other format is offered, since the rest
    // depend on the module.
    EXPECT_NE(help.out.find("\nImage formats: png\n"), std::string::npos) << help.out;
    // Photos in PNG and JPEG are decoded without it, to the scores the module's decoders give.
    QImage field(96, 64, QImage::Format_RGB888);
    // Blocks of 8 x 12 pixels in two colours, of which about every third along a row is green, so
    // the photo has edges and areas to measure.
    for (int y = 0; y < field.height(); ++y) {
        for (int x = 0; x < field.width(); ++x) {
            field.setPixelColor(x, y, (x / 8 + y / 12) % 3 == 0 ? QColor(70, 90, 40)
                                                                 : QColor(140, 120, 80));
        }
    }
    ASSERT_TRUE(field.save(QString::fromStdString((folder / "field.jpg").string()), "JPEG"));
    ASSERT_TRUE(field.save(QString::fromStdString((folder / "field.png").string()), "PNG"));
    const std::vector<std::string> scoring = {"--seed", "3", "--score", folder / "field.jpg",
                                              "--score", folder / "field.png"};
    const Outcome scored = run_render(scoring, 0, Stdout::captured, alone);
    EXPECT_EQ(scored.status, 0) << scored.err;
    // The same command with the default program supplies the expected text, so the scores have to
    // agree in every printed digit.
    EXPECT_EQ(scored.out, run_render(scoring).out);
    EXPECT_NE(scored.out.find("field.png\tcolour "), std::string::npos) << scored.out;

    struct Case {
        std::string module;  // what lies beside the program as the module, if anything
        std::vector<std::string> arguments;
        std::string need;
        std::string reason;
    };
    // The text stops where the second folder would follow, as its path depends on the build. The
    // message is therefore compared by its beginning only.
    const std::string no_module = "Tessvane's Qt module tessvane-qt.so, which is neither in '" +
                                  (folder / "bin").string() + "' nor in '";
    const std::string broken = "Tessvane's Qt module '" + (folder / "bin/tessvane-qt.so").string() +
                               "', which cannot be loaded: ";
    const std::vector<Case> cases = {
        {"",
         {"--seed", "1", "-o", folder / "c.svg"},
         "writing '" + (folder / "c.svg").string() + "'",
         no_module},
        {"",
         {"--seed", "1", "-o", folder / "c.jpg"},
         "writing '" + (folder / "c.jpg").string() + "'",
         no_module},
        {"",
         {"--seed", "1", "--colors-from", folder / "plain.png", "--palette"},
         "taking colours from '" + (folder / "plain.png").string() + "'",
         no_module},
        {"not a shared object",
         {"--seed", "1", "-o", folder / "c.svg"},
         "writing '" + (folder / "c.svg").string() + "'",
         broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.need);
        // Clears away the module of the case before. Removing a file that is not there is no
        // error, so the first pass needs no special treatment.
        fs::remove(folder / "bin/tessvane-qt.so");
        if (!c.module.empty()) {
            write_text(folder / "bin/tessvane-qt.so", c.module);
        }
        const Outcome run = run_render(c.arguments, 0, Stdout::captured, alone);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The reason is compared up to the loader's own words, which differ between systems; the
        // check below still holds the whole to one line.
        EXPECT_TRUE(run.err.starts_with("tessvane-render: error: " + c.need + " needs " + c.reason))
            << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_FALSE(fs::exists(folder / "c.svg") || fs::exists(folder / "c.jpg") ||
                     fs::exists(folder / "c.pdf"));
    }
}

/// The rank, options and worst blend of each line of a fit.
struct FitLine {
    // Counted from 1, the best first. The number also replaces "{rank}" in the names of the
    // images.
    int rank = 0;
    std::string options;
    double worst = 0.0;
};

// Parses what --fit prints, a line for each candidate kept. A line of another form is recorded as
// a failure and left out, so the callers check the count first.
std::vector<FitLine> fit_lines(const std::string& out) {
    // The middle field runs up to the next tab and has to start with --template, so it is a list
    // of options ready to be given to the program again.
    static const std::regex line(R"((\d+)\t(--template [^\t]+)\tworst blend (\d+\.\d\d))");
    std::vector<FitLine> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line)) {
            ADD_FAILURE() << "not a fit line: " << text;
            continue;
        }
        lines.push_back({std::stoi(match[1]), match[2], std::stod(match[3])});
    }
    return lines;
}

/// The words of a line of options, with the shell's single quotes taken off.
std::vector<std::string> option_words(const std::string& options) {
    // run_render starts the program without a shell, so quotes would reach it as part of the
    // value; '#3a4a26' has to become #3a4a26. Words are split at spaces before the quotes are
    // looked at, so no quoted value may contain a space.
    std::vector<std::string> words;
    std::istringstream in(options);
    for (std::string word; in >> word;) {
        if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'') {
            word = word.substr(1, word.size() - 2);
        }
        words.push_back(word);
    }
    return words;
}

// Fits to two photos at two pattern widths and then draws each result again in two ways, from the
// printed options and from the settings inside the image. Both must give the image the fit wrote.
TEST(CliRender, a_fit_prints_its_best_and_writes_images_that_reproduce_themselves) {
    const testing::TemporaryFolder folder;
    const std::string meadow = folder / "meadow.png";
    const std::string field = folder / "field.png";
    save_terrain(meadow, 300, 200, 6,
                 {QColor(0x3a, 0x4a, 0x26), QColor(0x6a, 0x74, 0x3c), QColor(0xa8, 0x9c, 0x70)});
    save_terrain(field, 240, 240, 9, {QColor(0x3a, 0x4a, 0x26), QColor(0xa8, 0x9c, 0x70)});
    // The budget of 8 evaluations keeps the run short. Two photos at two widths make four
    // comparisons for each candidate.
    const std::vector<std::string> fit = {
        "--fit",      meadow,  "--fit", field, "--pattern-width", "0.2,0.4", "--budget", "8",
        "--best",     "2",     "-o",    folder / "fit-{rank}.png",  "--sheet", folder / "sheet.png"};
    const Outcome run = run_render(fit);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<FitLine> lines = fit_lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0].rank, 1);
    EXPECT_EQ(lines[1].rank, 2);
    // Candidates are ranked by their worst blend, and a higher blend is better, so the first may
    // not be below the second. Equal values are allowed.
    EXPECT_GE(lines[0].worst, lines[1].worst);
    // The same photos give the same fit.
    EXPECT_EQ(run_render(fit).out, run.out);

    for (const FitLine& line : lines) {
        SCOPED_TRACE(line.options);
        const std::string image = folder / ("fit-" + std::to_string(line.rank) + ".png");
        // The options printed and the settings inside the image both draw the image again.
        std::vector<std::string> again = option_words(line.options);
        // The size is no part of the printed options. It has to be the 1024 pixels at which the
        // fit writes its images, or the comparison below could not succeed.
        again.insert(again.end(), {"--size", "1024", "-o", folder / "again.png"});
        ASSERT_EQ(run_render(again).status, 0);
        const Outcome reloaded =
            run_render({"--preset", image, "--size", "1024", "-o", folder / "reloaded.png"});
        ASSERT_EQ(reloaded.status, 0) << reloaded.err;
        const QImage written(QString::fromStdString(image));
        EXPECT_EQ(written.size(), QSize(1024, 1024));
        // QImage compares the pixels and not the files, so differences in the stored text do not
        // count here.
        EXPECT_EQ(QImage(QString::fromStdString(folder / "again.png")), written);
        EXPECT_EQ(QImage(QString::fromStdString(folder / "reloaded.png")), written);
    }
    // A row a candidate, a column for each photo at each width.
    const QImage sheet(QString::fromStdString(folder / "sheet.png"));
    // Two photos at two widths make 4 columns and --best 2 makes 2 rows. The sheet must therefore
    // exceed 1280 x 400 pixels, the margins and labels making up the rest.
    EXPECT_GT(sheet.width(), 4 * 320);
    EXPECT_GT(sheet.height(), 2 * 200);
}

// The counterpart for --fit of the large table of failures above. The cases share one folder,
// which works because none of them may change it.
TEST(CliRender, a_fit_refuses_bad_input_with_one_line_and_writes_nothing) {
    struct Case {
        std::vector<std::string> arguments;  // "{dir}" stands for the scratch folder
        int status;
        std::string message;  // a part of the message
    };
    // The last case has no "{rank}" in its image name either, but with --best 1 a single image is
    // written, so it gets past that rule and fails because the sheet has the same name.
    const std::vector<Case> cases = {
        {{"--fit", "{dir}/missing.png", "-o", "{dir}/f-{rank}.png"}, 1, "missing.png"},
        {{"--fit", "{dir}/notes.png", "--sheet", "{dir}/s.png"}, 1, "notes.png"},
        {{"--fit", "{dir}/tiny.png", "--pattern-width", "0.1", "--sheet", "{dir}/s.png"},
         1,
         "cannot fit to '{dir}/tiny.png': a pattern width of 0.1 gives targets"},
        {{"--fit", "{dir}/a.png", "--budget", "0"},
         2,
         "--budget must be a whole number from 1 to 100000, got \"0\""},
        {{"--fit", "{dir}/a.png", "--pattern-width", "0.25,0"},
         2,
         "--pattern-width entry 2 must be a number above 0 and at most 1, got \"0\""},
        {{"--fit", "{dir}/a.png", "--pattern-width", "1.5"},
         2,
         "--pattern-width must be a number above 0 and at most 1, got \"1.5\""},
        {{"--fit", "{dir}/a.png", "--budget", "5", "--best", "6"},
         2,
         "--best 6 is more than the budget of 5 evaluations"},
        {{"--fit", "{dir}/a.png", "--color-count", "7", "-o", "{dir}/f-{rank}.png"},
         2,
         "--color-count must be a whole number from 2 to 6 with --fit, got \"7\""},
        {{"--fit", "{dir}/a.png", "-o", "{dir}/f.png"}, 2, "must contain {rank}"},
        {{"--fit", "{dir}/a.png", "--sheet", "{dir}/s.jpg"}, 2, "--sheet must name a .png file"},
        {{"--fit", "{dir}/a.png", "--seed", "4"}, 2, "--seed cannot be used with --fit"},
        {{"--fit", "{dir}/a.png", "--score-weights", "{dir}/notes.png", "-o", "{dir}/f-{rank}.png"},
         1,
         "notes.png' line 1: "},
        {{"--fit", "{dir}/a.png", "--pattern", "{dir}/a.png"}, 2, "--pattern cannot be used with --fit"},
        {{"--budget", "4", "--palette"}, 2, "--budget needs --fit PHOTO"},
        {{"--fit", "{dir}/a.png", "--best", "1", "-o", "{dir}/f.png", "--sheet", "{dir}/f.png"},
         2,
         "is written twice"},
    };
    const testing::TemporaryFolder folder;
    save_terrain(folder / "a.png", 120, 90, 6, {QColor(0x3a, 0x4a, 0x26), QColor(0xa8, 0x9c, 0x70)});
    save_terrain(folder / "tiny.png", 40, 30, 3, {QColor(0x3a, 0x4a, 0x26), QColor(0xa8, 0x9c, 0x70)});
    write_text(folder / "notes.png", "not a picture");
    // The folder holds ordinary files only, so each entry can simply be read.
    const auto contents = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            files[entry.path().string()] = testing::read_file(entry.path());
        }
        return files;
    };
    // Taken once for all cases. If one of them changed the folder, the cases after it would fail
    // as well, and the first one reported is the one to look at.
    const auto before = contents();
    // Used for the arguments and for the expected message alike, so that both name the same
    // folder.
    const auto in_folder = [&](std::string text) {
        for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
            text.replace(at, 5, folder.path().string());
        }
        return text;
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += " " + argument;
            arguments.push_back(in_folder(argument));
        }
        SCOPED_TRACE(line);
        const Outcome run = run_render(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("tessvane-render: error: ")) << run.err;
        EXPECT_NE(run.err.find(in_folder(c.message)), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(contents(), before);
    }
}

// Both texts are what the user asked for and not errors, so they belong on stdout with status 0,
// and stderr stays empty.
TEST(CliRender, help_and_version_go_to_stdout) {
    // --help stands after another option that would print something by itself. It still wins, and
    // no palette comes before the usage text.
    const Outcome help = run_render({"--palette", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tessvane-render ")) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome version = run_render({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tessvane-render " + std::string(VERSION) + "\n");
    EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace tessvane
