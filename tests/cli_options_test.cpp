// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"

namespace tessvane::cli {
namespace {

// Runs command lines through the option parser without starting a program. Good lines are listed
// with the complete options they should give, bad ones with the exact text of the UsageError they
// should raise, and each table is walked by a loop that parses and compares. Further tests cover
// the image size worked out from the parsed options and the words the help text must contain. The
// arguments are views of string literals, so they stay valid for as long as the tables are in use.
Options parse(std::vector<std::string_view> arguments) { return parse_options(arguments); }

/// The options `--palette` alone gives, for cases to start from.
Options palette_only() {
    Options options;
    // Asking for the palette counts as something to do, so a case can add a single option without
    // also having to name an output file.
    options.palette = true;
    return options;
}

TEST(CliOptions, parses_every_form_of_a_good_command_line) {
    struct Case {
        std::vector<std::string_view> arguments;
        // The complete result, not just the field under test, so an option that also disturbs
        // another field fails its case.
        Options expected;
    };
    std::vector<Case> cases;
    // Starts from the palette-only options and lets the case edit them. A case that leaves out
    // --palette therefore has to switch palette off again in its change.
    const auto add = [&](std::vector<std::string_view> arguments, auto change) {
        Options expected = palette_only();
        change(expected);
        cases.push_back({std::move(arguments), expected});
    };
    // The unchanged start itself: if this case fails, the ones built on it are likely to fail as
    // well.
    add({"--palette"}, [](Options&) {});
    // The braces in the change fill the leading members of the settings by position, so this case
    // depends on their declared order. Members after the sixth keep their defaults.
    add({"--palette", "--template", "Ocean & Sky", "--seed", "731", "--layers", "2.7", "--scale",
         "7.25", "--angular-strength", "0", "--color-count", "4"},
        [](Options& o) { o.settings = {"Ocean & Sky", "731", "2.7", "7.25", "0", "4"}; });
    // Values are kept verbatim, however they will read later; a value may start with '-'.
    add({"--palette", "--seed", "-1", "--layers=abc", "--template=", "--scale= 3e1 "},
        [](Options& o) {
            o.settings.seed = "-1";
            o.settings.layers = "abc";
            // An empty value after '=' is a value, not a missing one, and the spaces around 3e1
            // below survive too. Judging the text is left to whoever reads the settings later.
            o.settings.template_name = "";
            o.settings.scale = " 3e1 ";
        });
    // Only the first '=' separates name from value, so the second one stays in the value.
    add({"--palette", "--template=a=b"}, [](Options& o) { o.settings.template_name = "a=b"; });
    // When an option is repeated the later value wins, even if one is written with a space and the
    // other with '='.
    add({"--palette", "--seed", "1", "--seed=2"}, [](Options& o) { o.settings.seed = "2"; });
    // Only the file name is recorded: the expected settings stay at their defaults.
    add({"--palette", "--preset", "in.json"}, [](Options& o) { o.preset = "in.json"; });
    add({"--palette", "--size", "64"}, [](Options& o) { o.size = 64; });
    // The smallest size accepted; 1 is refused in the table of bad lines.
    add({"--palette", "--size=2"}, [](Options& o) { o.size = 2; });
    // The largest size accepted; 16385 is refused in the table of bad lines.
    add({"--palette", "--size", "16384"}, [](Options& o) { o.size = 16384; });
    // Two limits in one case: the range ends at the largest seed allowed, and it covers 4294967295
    // - 4294867296 + 1 = 100000 seeds, the most allowed.
    add({"--palette", "--seeds", "4294867296-4294967295"}, [](Options& o) {
        o.seeds = SeedRange{4294867296, 4294967295};
    });
    // Both ends belong to the range, so equal ends give one seed.
    add({"--palette", "--seeds=7-7"}, [](Options& o) { o.seeds = SeedRange{7, 7}; });
    // Photos add up in order; the other scoring options keep their last value.
    add({"--palette", "--score", "a.jpg", "--score=b.png", "--pattern-width", "0.5",
         "--pattern-width=1"},
        [](Options& o) {
            o.score_photos = {"a.jpg", "b.png"};
            o.pattern_widths = {1.0};
        });
    // Scoring is a job of its own and needs no --palette or -o. The widths form one
    // comma-separated list whose order is kept.
    add({"--score", "a.jpg", "--pattern-width", "0.1,0.25,1", "--pattern", "scan.png"},
        [](Options& o) {
            o.palette = false;
            o.score_photos = {"a.jpg"};
            o.pattern_widths = {0.1, 0.25, 1.0};
            o.pattern_image = "scan.png";
        });
    // --best is accepted here because both of its partners are present: a range of seeds to choose
    // from and a photo to rank them by.
    add({"--palette", "--seeds", "1-9", "--score", "a.jpg", "--best", "3"}, [](Options& o) {
        o.seeds = SeedRange{1, 9};
        o.score_photos = {"a.jpg"};
        o.best = 3;
    });
    add({"--palette", "--seamless", "--dpi", "300"}, [](Options& o) {
        o.seamless = true;
        o.dots_per_inch = 300;
    });
    // Both ends of the accepted range, with the later value kept.
    add({"--palette", "--dpi=1", "--dpi", "100000"}, [](Options& o) { o.dots_per_inch = 100000; });
    add({"-o", "out.png", "--save-preset=p.json"}, [](Options& o) {
        o.palette = false;
        o.image = "out.png";
        o.saved_preset = "p.json";
    });
    // A name that begins with '-' is still taken as the value of -o. The placeholder stays in the
    // name as typed, and with --seeds it has to be there.
    add({"-o", "-{seed}.png", "--seeds", "1-3", "--palette"}, [](Options& o) {
        o.image = "-{seed}.png";
        o.seeds = SeedRange{1, 3};
    });
    add({"--palette", "--colors", "#556b2f,#8B7D6B", "--shares=0.5,0.3,2e-1"}, [](Options& o) {
        // Hex digits are read in either case, two to a channel: 8B7D6B gives 8b, 7d and 6b.
        o.settings.colors = std::vector<Color>{{0x55, 0x6b, 0x2f}, {0x8b, 0x7d, 0x6b}};
        // The share written 2e-1 reads as 0.2. Three shares beside two colours pass, since the
        // lengths of the two lists are not compared at this stage.
        o.settings.shares = std::vector<double>{0.5, 0.3, 0.2};
    });
    // A photo sets both lists, so it replaces those given before it; later ones override it.
    add({"--palette", "--colors", "#000000", "--shares", "1", "--colors-from", "p.jpg"},
        [](Options& o) { o.settings.colors_from = "p.jpg"; });
    // The order matters: shares given after the photo are kept next to it, whereas in the case
    // above the lists given before it are dropped.
    add({"--palette", "--colors-from", "p.jpg", "--shares", "2"}, [](Options& o) {
        o.settings.colors_from = "p.jpg";
        o.settings.shares = std::vector<double>{2.0};
    });
    // Print sizes become pixels at the resolution: 2048 px at 300 dpi are 173.4 mm, so cells of
    // 5 mm give 35 across; 1 mm² is 139.5 px²; 0.254 mm is 3 px.
    add({"--palette", "--dpi", "300", "--cell-mm", "5", "--min-feature-mm2", "1"}, [](Options& o) {
        o.dots_per_inch = 300;
        // The size in millimetres is kept alongside the pixel setting derived from it, so both
        // have to be expected.
        o.cell_mm = 5.0;
        o.min_feature_mm2 = 1.0;
        // 173.4 mm / 5 mm is about 34.7, which goes to the nearest whole number of cells rather
        // than being cut to 34.
        o.settings.cells = 35;
        // Written as a calculation because the options are compared for equality, and a rounded
        // 139.5 would not match.
        o.settings.min_feature = (300 / 25.4) * (300 / 25.4);
    });
    add({"--palette", "--cells", "7", "--min-feature=0"}, [](Options& o) {
        o.settings.cells = 7;
        // Zero is the lowest value allowed, and it is stored as a given value.
        o.settings.min_feature = 0.0;
    });
    add({"-o", "a.svg", "--separations", "--dpi=300", "--trap-mm", "0.254"}, [](Options& o) {
        o.palette = false;
        o.image = "a.svg";
        o.separations = true;
        o.dots_per_inch = 300;
        o.trap_mm = 0.254;
        // 0.254 mm is a hundredth of an inch, so at 300 dpi the trap is 3 pixels.
        o.trap = 0.254 * (300 / 25.4);
    });
    // The ending of the name is matched without regard to case. A trap given directly in pixels
    // needs no --dpi.
    add({"-o", "a.PNG", "--separations", "--trap", "2.5"}, [](Options& o) {
        o.palette = false;
        o.image = "a.PNG";
        o.separations = true;
        o.trap = 2.5;
    });
    // Help and version need no output and stop the parse where they stand.
    add({"--help", "--bogus"}, [](Options& o) {
        o.palette = false;
        // The unknown option behind --help goes unreported, because parsing has already stopped.
        o.help = true;
    });
    add({"-h"}, [](Options& o) {
        o.palette = false;
        o.help = true;
    });
    // Arguments are taken from left to right: the size before --version is stored, and the lack of
    // any output is not an error.
    add({"--size", "64", "--version"}, [](Options& o) {
        o.palette = false;
        o.size = 64;
        o.version = true;
    });

    for (const Case& c : cases) {
        std::string line;
        for (const auto argument : c.arguments) {
            // The brackets make empty values and leading or trailing spaces visible when a case
            // fails.
            line += " [" + std::string(argument) + "]";
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(parse(c.arguments), c.expected);
    }
}

// The messages are compared in full, so changing the wording of an error means changing its row
// here. Rows come in groups: unknown or incomplete options, values just outside their range,
// options that need or exclude one another, and sizes that fail only once converted to pixels.
TEST(CliOptions, rejects_bad_command_lines_naming_the_fault) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string_view message;
    };
    // Some of the numbers are derived. 0-100000 includes both ends and so covers 100001 seeds. The
    // area limits are the image size squared: 64 * 64 = 4096 and 2048 * 2048 = 4194304. At 300 dpi
    // 0.1 mm is about 1.18 pixels, so 64 pixels hold about 54.2 cells, reported as 54; 0.001 mm is
    // about 0.012 pixels, less than one pixel a cell.
    const Case cases[] = {
        {{}, "nothing to do: give -o FILE, --palette, --save-preset FILE or --score PHOTO"},
        {{"--size", "64"},
         "nothing to do: give -o FILE, --palette, --save-preset FILE or --score PHOTO"},
        {{"--palette", "--bogus"}, "unknown option \"--bogus\""},
        {{"--palette", "--bogus=1"}, "unknown option \"--bogus\""},
        {{"--palette", "-o=x.png"}, "unknown option \"-o=x.png\""},
        {{"--palette", "out.png"}, "unexpected argument \"out.png\""},
        {{"--palette", "--seed"}, "--seed needs a value"},
        {{"--palette", "-o"}, "-o needs a value"},
        {{"--palette=yes"}, "--palette takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--palette", "--size", "1"}, "--size must be a whole number from 2 to 16384, got \"1\""},
        {{"--palette", "--size", "16385"},
         "--size must be a whole number from 2 to 16384, got \"16385\""},
        {{"--palette", "--size", "64.0"},
         "--size must be a whole number from 2 to 16384, got \"64.0\""},
        {{"--palette", "--size="}, "--size must be a whole number from 2 to 16384, got \"\""},
        {{"--palette", "--seamless=yes"}, "--seamless takes no value"},
        {{"--palette", "--dpi", "0"}, "--dpi must be a whole number from 1 to 100000, got \"0\""},
        {{"--palette", "--dpi", "100001"},
         "--dpi must be a whole number from 1 to 100000, got \"100001\""},
        {{"--palette", "--dpi", "72.5"},
         "--dpi must be a whole number from 1 to 100000, got \"72.5\""},
        {{"--palette", "--colors", "#556b2f,olive"},
         "--colors entry 2 must be a colour #rrggbb, got \"olive\""},
        {{"--palette", "--colors", "#556b2f,"},
         "--colors entry 2 must be a colour #rrggbb, got \"\""},
        {{"--palette", "--shares", "0.5,0"},
         "--shares entry 2 must be a positive number, got \"0\""},
        {{"--palette", "--shares", "-1"}, "--shares entry 1 must be a positive number, got \"-1\""},
        {{"--palette", "--shares", "inf"},
         "--shares entry 1 must be a positive number, got \"inf\""},
        {{"--palette", "--seeds", "5"},
         "--seeds must be A-B with 0 <= A <= B <= 4294967295, got \"5\""},
        {{"--palette", "--seeds", "9-8"},
         "--seeds must be A-B with 0 <= A <= B <= 4294967295, got \"9-8\""},
        {{"--palette", "--seeds", "-1-3"},
         "--seeds must be A-B with 0 <= A <= B <= 4294967295, got \"-1-3\""},
        {{"--palette", "--seeds", "1-+3"},
         "--seeds must be A-B with 0 <= A <= B <= 4294967295, got \"1-+3\""},
        {{"--palette", "--seeds", "0-4294967296"},
         "--seeds must be A-B with 0 <= A <= B <= 4294967295, got \"0-4294967296\""},
        {{"--palette", "--seeds", "0-100000"},
         "--seeds 0-100000 covers 100001 seeds, at most 100000 are allowed"},
        {{"--palette", "--seeds", "1-2", "--seed", "1"},
         "--seed and --seeds cannot be used together"},
        {{"--seeds", "1-2", "-o", "out.png"},
         "with --seeds the name given to -o must contain {seed}, got \"out.png\""},
        {{"--palette", "--cells", "0"},
         "--cells must be a whole number from 1 to the image size, got \"0\""},
        {{"--palette", "--cells", "2.5"},
         "--cells must be a whole number from 1 to the image size, got \"2.5\""},
        {{"--palette", "--size", "64", "--cells", "65"},
         "--cells must be a whole number from 1 to the image size 64, got 65"},
        {{"--palette", "--cell-mm", "2"}, "--cell-mm needs --dpi to turn millimetres into pixels"},
        {{"--palette", "--cell-mm", "0", "--dpi", "300"},
         "--cell-mm must be a number above 0, got \"0\""},
        {{"--palette", "--cell-mm", "0.001", "--dpi", "300"},
         "--cell-mm 0.001 at 300 dpi makes cells smaller than a pixel"},
        {{"--palette", "--min-feature", "-1"},
         "--min-feature must be a number of at least 0, got \"-1\""},
        {{"--palette", "--min-feature", "nan"},
         "--min-feature must be a number of at least 0, got \"nan\""},
        {{"--palette", "--min-feature-mm2", "1"},
         "--min-feature-mm2 needs --dpi to turn millimetres into pixels"},
        {{"-o", "a.png", "--separations", "--trap", "-0.5"},
         "--trap must be a number of at least 0, got \"-0.5\""},
        {{"-o", "a.png", "--separations", "--trap", "nan"},
         "--trap must be a number of at least 0, got \"nan\""},
        {{"-o", "a.png", "--separations", "--trap-mm", "1"},
         "--trap-mm needs --dpi to turn millimetres into pixels"},
        {{"-o", "a.png", "--trap", "1"}, "--trap needs --separations: it grows the plates"},
        // Values no print needs, and those that do not fit a number once in pixels, named by the
        // option they came from.
        {{"-o", "a.png", "--separations", "--trap", "1e300"},
         "--trap must be a number from 0 to the image size 2048, got 1e+300"},
        {{"-o", "a.png", "--separations", "--dpi", "300", "--trap-mm", "1e300"},
         "--trap-mm 1e+300 at 300 dpi is more than the image size of 2048 pixels"},
        {{"-o", "a.png", "--separations", "--dpi", "300", "--trap-mm", "1e400"},
         "--trap-mm \"1e400\" is too large a number"},
        {{"--palette", "--size", "64", "--min-feature", "4097"},
         "--min-feature must be a number from 0 to the image's area of 4096.0 pixels, got 4097.0"},
        {{"--palette", "--dpi", "100000", "--min-feature-mm2", "1e300"},
         "--min-feature-mm2 1e+300 at 100000 dpi is more than the image's area of 4194304.0 "
         "pixels"},
        {{"--palette", "--cell-mm", "1e999", "--dpi", "300"},
         "--cell-mm \"1e999\" is too large a number"},
        // The drawing grid, not the image, bounds the cells when it is the smaller.
        {{"--palette", "--size", "64", "--drawing-size", "32", "--cells", "40"},
         "--cells must be a whole number from 1 to the drawing size 32, got 40"},
        {{"--palette", "--size", "64", "--drawing-size", "32", "--cell-mm", "0.1", "--dpi",
          "300"},
         "--cell-mm 0.1 at 300 dpi makes 54 cells, more than the drawing size 32"},
        {{"--palette", "--separations"},
         "--separations needs -o with a .png, .svg or .pdf name, got no -o"},
        {{"-o", "a.jpg", "--separations"},
         "--separations needs -o with a .png, .svg or .pdf name, got \"a.jpg\""},
        {{"--seeds", "1-2", "-o", "{seed}.png", "--save-preset", "p.json"},
         "with --seeds the name given to --save-preset must contain {seed}, got \"p.json\""},
        {{"--score", "a.jpg", "--pattern-width", "0"},
         "--pattern-width must be a number above 0 and at most 1, got \"0\""},
        {{"--score", "a.jpg", "--pattern-width", "1.01"},
         "--pattern-width must be a number above 0 and at most 1, got \"1.01\""},
        {{"--score", "a.jpg", "--pattern-width", "nan"},
         "--pattern-width must be a number above 0 and at most 1, got \"nan\""},
        {{"--palette", "--pattern-width", "0.5"}, "--pattern-width needs --score PHOTO"},
        {{"--score", "a.jpg", "--pattern-width", "0.1,0,0.5"},
         "--pattern-width entry 2 must be a number above 0 and at most 1, got \"0\""},
        {{"--score", "a.jpg", "--pattern-width", "0.1,"},
         "--pattern-width entry 2 must be a number above 0 and at most 1, got \"\""},
        {{"--pattern", "scan.png", "--palette"},
         "--pattern needs --score PHOTO: it scores the picture against photos"},
        {{"--pattern", "scan.png", "--score", "a.jpg", "-o", "p.png"},
         "--pattern scores the picture as it is: it cannot be combined with -o"},
        {{"--pattern", "scan.png", "--score", "a.jpg", "--template", "Desert"},
         "--pattern scores the picture as it is: it cannot be combined with pattern settings"},
        {{"--pattern", "scan.png", "--score", "a.jpg", "--seeds", "1-3"},
         "--pattern scores the picture as it is: it cannot be combined with --seeds"},
        {{"--score", "a.jpg", "--best", "3"},
         "--best needs --seeds A-B: it picks among several seeds"},
        {{"--palette", "--seeds", "1-5", "--best", "3"},
         "--best needs --score PHOTO: the seeds are ranked by how well they blend"},
        {{"--seeds", "1-5", "--score", "a.jpg", "--best", "0"},
         "--best must be a whole number from 1 to 100000, got \"0\""},
        {{"--seeds", "1-5", "--score", "a.jpg", "--best", "2.5"},
         "--best must be a whole number from 1 to 100000, got \"2.5\""},
    };
    for (const Case& c : cases) {
        // The expected message labels the case, which helps most when nothing is thrown and there
        // is no actual text to show.
        SCOPED_TRACE(std::string(c.message));
        try {
            parse(c.arguments);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no UsageError";
        } catch (const UsageError& error) {
            // Viewing what() as a string_view compares the text itself rather than two pointers.
            EXPECT_EQ(std::string_view(error.what()), c.message);
        }
    }
}

TEST(CliOptions, the_image_size_follows_the_job_unless_given) {
    // The default depends on the whole command line: 2048 for the palette alone, 1024 when
    // scoring, and 512 when picking the best of several seeds. A size given explicitly overrides
    // this, as the last row shows. The default is worked out by image_size(), which is why the
    // cases of the first table expect no size unless --size was given.
    const struct {
        std::vector<std::string_view> arguments;
        std::size_t size;
    } cases[] = {
        {{"--palette"}, 2048},
        {{"--score", "a.jpg"}, 1024},
        {{"--seeds", "1-3", "--score", "a.jpg", "--best", "1"}, 512},
        {{"--seeds", "1-3", "--score", "a.jpg", "--size", "300"}, 300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.arguments).image_size(), c.size) << c.arguments.size();
    }
}

TEST(CliOptions, help_lists_every_option) {
    const std::string help = help_text();
    // The search is for plain substrings. The space after --seed keeps --seeds from matching in
    // its place, and --pattern-width is looked for with both W and LIST because the help has to
    // show both forms. The list also holds file endings and the {seed} and {rank} placeholders.
    for (const std::string_view option : {"--preset",          "--template", "--seed ",
                                          "--layers",          "--scale",    "--angular-strength",
                                          "--color-count",     "--size",     "--seamless",
                                          "--dpi N",           "-o FILE",    "--palette",
                                          "--save-preset",     "--seeds",    "--score PHOTO",
                                          "--pattern-width W", "--best K",   "--help",
                                          "--version",         "{seed}", "--cells", "--cell-mm", "--min-feature",
                                          "--min-feature-mm2", "--separations", "--trap", "--trap-mm",
                                          ".gpl", ".ase", "--fit PHOTO", "--budget N",
                                          "--sheet FILE.png", "--pattern-width LIST", "{rank}"}) {
        // A missing entry is reported by name and the loop goes on, so one run shows everything
        // the help lacks.
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace tessvane::cli
