// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "image_file.hpp"
#include "number_text.hpp"
#include "terrain_fit.hpp"

namespace tessvane::cli {

namespace {

// Turns command-line arguments into one Options value and refuses, by throwing UsageError, what
// cannot be run. parse_options finds a rule for each argument in OPTION_RULES, and the rule stores
// the value, through a parse helper where the text has a form to check. Rules run in the order
// typed, so a later option can replace or clear what an earlier one set. Only after the last
// argument does check_request judge the combination, since options may come in any order. It also
// turns millimetres into pixels, so the Options returned can differ from what the rules stored.
// Trial and fit requests have checks of their own and skip that step.
std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Serves both --size and --drawing-size; `option` only names the one at fault in the message. The
// limits are the same for both, and how the two sizes relate is left to resolve_print_sizes.
std::size_t parse_size(std::string_view option, std::string_view text) {
    const auto size = parse_integer(text);
    // The empty result is tested first, so the comparisons read a number only when there is one.
    // The cast below then sees only values within the limits.
    if (!size || *size < MIN_IMAGE_SIZE || *size > MAX_IMAGE_SIZE) {
        throw UsageError(std::string(option) + " must be a whole number from " +
                         std::to_string(MIN_IMAGE_SIZE) + " to " + std::to_string(MAX_IMAGE_SIZE) +
                         ", got " + in_quotes(text));
    }
    return static_cast<std::size_t>(*size);
}

// Checks the resolution on its own. Whether a millimetre option needs one is decided in
// resolve_print_sizes, because --dpi may be typed after that option.
int parse_dots_per_inch(std::string_view text) {
    const auto dpi = parse_integer(text);
    if (!dpi || *dpi < MIN_DOTS_PER_INCH || *dpi > MAX_DOTS_PER_INCH) {
        throw UsageError("--dpi must be a whole number from " + std::to_string(MIN_DOTS_PER_INCH) +
                         " to " + std::to_string(MAX_DOTS_PER_INCH) + ", got " + in_quotes(text));
    }
    return static_cast<int>(*dpi);
}

/// A seed written as plain digits; no sign or blanks, so "A-B" splits at its only '-'.
std::optional<std::uint32_t> parse_seed_digits(std::string_view text) {
    // all_of is true for empty text, so that case has its own test. "-5" given to --seeds has an
    // empty first half and ends here.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // 64 bits hold values just past the seed range, so 4294967296 is read and then refused by the
    // comparison with MAX_SEED. Digits too many even for 64 bits make from_chars report an error
    // instead.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > MAX_SEED) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Splits at the first '-' and reads both halves as plain digits. In "1-2-3" the second half is
// "2-3", which holds a character that is no digit, so the whole text is refused. A single seed is
// written as "7-7".
SeedRange parse_seed_range(std::string_view text) {
    const auto dash = text.find('-');
    const auto first =
        dash == std::string_view::npos ? std::nullopt : parse_seed_digits(text.substr(0, dash));
    // Without the test for npos, dash + 1 would wrap to 0 and the whole text would be read as the
    // last seed: a plain "7" would then pass as the range 7-7.
    const auto last =
        dash == std::string_view::npos ? std::nullopt : parse_seed_digits(text.substr(dash + 1));
    // Both halves must have been read before they are compared; the order of the tests keeps an
    // empty optional from being read.
    if (!first || !last || *first > *last) {
        throw UsageError("--seeds must be A-B with 0 <= A <= B <= 4294967295, got " +
                         in_quotes(text));
    }
    const SeedRange range{*first, *last};
    // Checked only once first <= last holds, so the count is not asked of a reversed range.
    if (range.count() > MAX_SEEDS_PER_RUN) {
        throw UsageError("--seeds " + std::string(text) + " covers " +
                         std::to_string(range.count()) + " seeds, at most " +
                         std::to_string(MAX_SEEDS_PER_RUN) + " are allowed");
    }
    return range;
}

/// A comma-separated list, each entry read by `read`, which returns nothing for a bad entry.
template <typename T, typename Read>
std::vector<T> parse_list(std::string_view option, std::string_view text, std::string_view wanted,
                          Read read) {
    // Entries are added in the order typed, and the order matters to callers: colours and shares
    // belong to bands by position. The first bad entry ends the reading, and nothing read before
    // it is kept.
    std::vector<T> entries;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For the last entry comma is npos, and substr cuts the overlong count at the end of the
        // text. "0.5,0.3" gives "0.5" with start 0 and comma 3, then "0.3" with start 4. After a
        // trailing comma start equals the text's length, which substr accepts, and the entry is
        // empty.
        const std::string_view entry = text.substr(start, comma - start);
        // Empty entries are not skipped: they go to `read` like the others, which decides whether
        // they are acceptable.
        const std::optional<T> value = read(entry);
        if (!value) {
            // The entries before this one are already stored, so their number plus one is its
            // position counted from 1: in "0.5,x" the message speaks of entry 2.
            throw UsageError(std::string(option) + " entry " + std::to_string(entries.size() + 1) +
                             " must be " + std::string(wanted) + ", got " +
                             quoted_for_message(entry));
        }
        entries.push_back(*value);
        // The only way out other than an exception, reached after an entry was stored, so a
        // returned list is never empty.
        if (comma == std::string_view::npos) {
            return entries;
        }
        start = comma + 1;
    }
}

// Takes one width or a list of them. Both forms go through the same lambda, so they obey the same
// limits and differ only in the error message.
std::vector<double> parse_pattern_widths(std::string_view text) {
    const auto read = [](std::string_view entry) -> std::optional<double> {
        const auto width = parse_real(entry);
        // A NaN fails both comparisons and is refused with the widths out of range, so it needs no
        // test of its own.
        if (width && *width > 0.0 && *width <= 1.0) {
            return width;
        }
        return std::nullopt;
    };
    // A lone value is read apart from the list so that its message does not speak of "entry 1"
    // when the user typed no list.
    if (text.find(',') == std::string_view::npos) {
        if (const auto width = read(text)) {
            return {*width};
        }
        throw UsageError("--pattern-width must be a number above 0 and at most 1, got " +
                         in_quotes(text));
    }
    return parse_list<double>("--pattern-width", text, "a number above 0 and at most 1", read);
}

// Limits the number alone. That --best does not exceed it is checked in check_fit, and that --fit
// is given at all in check_request.
std::size_t parse_budget(std::string_view text) {
    const auto budget = parse_integer(text);
    // The lower bound comes first, so the cast to an unsigned type sees only positive numbers.
    if (!budget || *budget < 1 || static_cast<std::uint64_t>(*budget) > MAX_FIT_BUDGET) {
        throw UsageError("--budget must be a whole number from 1 to " +
                         std::to_string(MAX_FIT_BUDGET) + ", got " + quoted_for_message(text));
    }
    return static_cast<std::size_t>(*budget);
}

// The upper bound is that of --seeds, the larger use of --best. With --fit the count must also
// stay within the budget, which check_fit tests once both are known.
std::size_t parse_best(std::string_view text) {
    const auto count = parse_integer(text);
    if (!count || *count < 1 || static_cast<std::uint64_t>(*count) > MAX_SEEDS_PER_RUN) {
        throw UsageError("--best must be a whole number from 1 to " +
                         std::to_string(MAX_SEEDS_PER_RUN) + ", got " + in_quotes(text));
    }
    return static_cast<std::size_t>(*count);
}

// parse_hex_color itself is the reader of one entry, so what it refuses becomes an error naming
// the entry's position. How many colours are given is not compared with the colour count here.
std::vector<Color> parse_colors(std::string_view text) {
    return parse_list<Color>("--colors", text, "a colour #rrggbb", parse_hex_color);
}

// Each share is judged alone and the sum is not: "3,1" passes as well as "0.75,0.25". Zero is
// refused too, so a band cannot be switched off this way.
std::vector<double> parse_shares(std::string_view text) {
    return parse_list<double>("--shares", text, "a positive number",
                              [](std::string_view entry) -> std::optional<double> {
                                  const auto value = parse_real(entry);
                                  // An infinite value is above 0 as well, so the comparison alone
                                  // would let it through.
                                  if (value && std::isfinite(*value) && *value > 0.0) {
                                      return value;
                                  }
                                  return std::nullopt;
                              });
}

// Checks only the lower bound. The upper one depends on the image and drawing sizes, which may be
// typed later, so resolve_print_sizes checks it, or check_fit for a fit.
std::int64_t parse_cells(std::string_view text) {
    const auto cells = parse_integer(text);
    if (!cells || *cells < 1) {
        throw UsageError("--cells must be a whole number from 1 to the image size, got " +
                         quoted_for_message(text));
    }
    return *cells;
}

/// Whether `text` is a number in decimal notation whose value no double holds ("1e400"), which
/// parse_real refuses as it refuses what is no number.
bool too_large_a_number(std::string_view text) {
    // strtod reads up to a terminating zero, which a string_view need not have, so it gets a copy
    // that ends in one.
    const std::string copy(text);
    if (copy.find_first_of("xXiInN") != std::string::npos) {
        return false;  // hex, "inf", "nan": no decimal number
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left from an
    // earlier call could otherwise pass for an overflow.
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // Something must have been read and only blanks may follow: "1e400 " counts as a whole number,
    // "1e400mm" does not and gets the general message instead.
    const bool whole = end != copy.c_str() &&
                       std::string_view(end).find_first_not_of(" \t") == std::string_view::npos;
    // ERANGE may also be reported for numbers too close to zero, such as "1e-400"; the test for
    // infinity leaves only those that are too large.
    return whole && errno == ERANGE && std::isinf(value);
}

/// A finite real of at least 0 (or above 0 when `zero_allowed` is false).
double parse_length(std::string_view option, std::string_view text, bool zero_allowed = true) {
    // Used for widths, areas and traps, in pixels or millimetres. Only the range that holds for
    // them all is checked here; the bounds set by the image come later, in resolve_print_sizes.
    const auto value = parse_real(text);
    // Asked only when parse_real gave nothing, to tell "1e400" from text that is no number.
    // Without it the user would read that "1e400" must be a number.
    if (!value && too_large_a_number(text)) {
        throw UsageError(std::string(option) + " " + quoted_for_message(text) +
                         " is too large a number");
    }
    // isfinite refuses NaN too, which the comparisons after it would let through, since each is
    // false for NaN.
    if (!value || !std::isfinite(*value) || *value < 0.0 || (!zero_allowed && *value == 0.0)) {
        throw UsageError(std::string(option) + " must be a number " +
                         (zero_allowed ? "of at least 0" : "above 0") + ", got " +
                         quoted_for_message(text));
    }
    return *value;
}

constexpr double MILLIMETRES_PER_INCH = 25.4;

// One option the program knows. The function is a plain pointer, so the lambdas in the table must
// capture nothing: all they work on has to come in through their two parameters.
struct OptionRule {
    std::string_view name;
    // Decides whether parse_options may take the next argument as the value. When false, a value
    // attached with '=' is an error.
    bool takes_value;
    // Called once for each time the option is given, and again for each further file after
    // --trials or --calibrate. An option without a value gets an empty text, which its lambda
    // ignores.
    void (*apply)(Options&, std::string_view value);
};

// The number must match the entries. With one entry fewer, the array would end in a rule with an
// empty name and a null function, and an empty argument would match it. Rules that assign keep the
// last value given, while those that use emplace_back (--score, --fit, --trials, --calibrate)
// collect them all.
const std::array<OptionRule, 38> OPTION_RULES = {{
    {"--preset", true, [](Options& o, std::string_view v) { o.preset = v; }},
    {"--template", true, [](Options& o, std::string_view v) { o.settings.template_name = v; }},
    {"--seed", true, [](Options& o, std::string_view v) { o.settings.seed = v; }},
    {"--layers", true, [](Options& o, std::string_view v) { o.settings.layers = v; }},
    {"--scale", true, [](Options& o, std::string_view v) { o.settings.scale = v; }},
    {"--angular-strength", true,
     [](Options& o, std::string_view v) { o.settings.angular_strength = v; }},
    {"--color-count", true, [](Options& o, std::string_view v) { o.settings.color_count = v; }},
    {"--colors", true, [](Options& o, std::string_view v) { o.settings.colors = parse_colors(v); }},
    {"--shares", true, [](Options& o, std::string_view v) { o.settings.shares = parse_shares(v); }},
    {"--colors-from", true,
     [](Options& o, std::string_view v) {
         // The photo sets both; only a later --colors or --shares overrides it.
         o.settings.colors_from = v;
         // "--colors '#556b2f' --colors-from a.png" therefore forgets the typed colour, while the
         // other order keeps both. The shares are cleared with the colours, as they would belong
         // to other bands.
         o.settings.colors.reset();
         o.settings.shares.reset();
     }},
    {"--size", true, [](Options& o, std::string_view v) { o.size = parse_size("--size", v); }},
    {"--drawing-size", true,
     [](Options& o, std::string_view v) { o.drawing_size = parse_size("--drawing-size", v); }},
    {"-o", true, [](Options& o, std::string_view v) { o.image = v; }},
    {"--seamless", false, [](Options& o, std::string_view) { o.seamless = true; }},
    {"--dpi", true,
     [](Options& o, std::string_view v) { o.dots_per_inch = parse_dots_per_inch(v); }},
    {"--palette", false, [](Options& o, std::string_view) { o.palette = true; }},
    {"--save-preset", true, [](Options& o, std::string_view v) { o.saved_preset = v; }},
    {"--seeds", true, [](Options& o, std::string_view v) { o.seeds = parse_seed_range(v); }},
    {"--score", true, [](Options& o, std::string_view v) { o.score_photos.emplace_back(v); }},
    {"--pattern-width", true,
     [](Options& o, std::string_view v) { o.pattern_widths = parse_pattern_widths(v); }},
    {"--fit", true, [](Options& o, std::string_view v) { o.fit_photos.emplace_back(v); }},
    {"--budget", true, [](Options& o, std::string_view v) { o.budget = parse_budget(v); }},
    {"--sheet", true, [](Options& o, std::string_view v) { o.sheet = v; }},
    {"--pattern", true, [](Options& o, std::string_view v) { o.pattern_image = std::string(v); }},
    {"--best", true, [](Options& o, std::string_view v) { o.best = parse_best(v); }},
    {"--trials", true, [](Options& o, std::string_view v) { o.trial_files.emplace_back(v); }},
    {"--calibrate", true,
     [](Options& o, std::string_view v) { o.calibration_files.emplace_back(v); }},
    {"--score-weights", true, [](Options& o, std::string_view v) { o.score_weights = v; }},
    {"--cells", true,
     [](Options& o, std::string_view v) {
         o.settings.cells = parse_cells(v);
         // The two ways to give the cells replace each other, the last one typed winning. Were
         // cell_mm kept, resolve_print_sizes would overwrite this count with one worked out from
         // the millimetres.
         o.cell_mm.reset();
     }},
    {"--cell-mm", true,
     [](Options& o, std::string_view v) {
         // Zero is refused, unlike for the other lengths: resolve_print_sizes divides the image
         // size by the cell's width.
         o.cell_mm = parse_length("--cell-mm", v, false);
         o.settings.cells.reset();
     }},
    {"--min-feature", true,
     [](Options& o, std::string_view v) {
         o.settings.min_feature = parse_length("--min-feature", v);
         // resolve_print_sizes looks at the mm² value first, so one left from an earlier option
         // would win over the pixels typed after it.
         o.min_feature_mm2.reset();
     }},
    {"--min-feature-mm2", true,
     [](Options& o, std::string_view v) {
         o.min_feature_mm2 = parse_length("--min-feature-mm2", v);
         // Clears an area in pixels typed earlier; resolve_print_sizes fills the field again from
         // the mm² once the resolution is known.
         o.settings.min_feature.reset();
     }},
    {"--separations", false, [](Options& o, std::string_view) { o.separations = true; }},
    {"--trap", true,
     [](Options& o, std::string_view v) {
         o.trap = parse_length("--trap", v);
         // As with the patches, a trap in millimetres left standing would take precedence over
         // this later one in pixels.
         o.trap_mm.reset();
     }},
    {"--trap-mm", true,
     [](Options& o, std::string_view v) {
         o.trap_mm = parse_length("--trap-mm", v);
         // Empty only until resolve_print_sizes sets it from the millimetres. Code that asks
         // whether a trap was requested by looking at `trap` must run after that.
         o.trap.reset();
     }},
    {"-h", false, [](Options& o, std::string_view) { o.help = true; }},
    {"--help", false, [](Options& o, std::string_view) { o.help = true; }},
    {"--version", false, [](Options& o, std::string_view) { o.version = true; }},
}};

// Compares whole names, so abbreviations such as "--temp" are not recognised. The pointer is into
// the constant table and stays valid while the program runs; null means there is no such option.
const OptionRule* find_rule(std::string_view name) {
    const auto rule = std::find_if(OPTION_RULES.begin(), OPTION_RULES.end(),
                                   [&](const OptionRule& r) { return r.name == name; });
    return rule == OPTION_RULES.end() ? nullptr : &*rule;
}

/// Turns the print sizes into pixels at the resolution, now that the size and --dpi are known.
void resolve_print_sizes(Options& options) {
    // Asks for the resolution only when a millimetre option is in use, so --dpi stays optional
    // otherwise, and the message can name the option that needs it. At 300 dpi the result is 300 /
    // 25.4, about 11.81 pixels.
    const auto pixels_per_mm = [&](std::string_view option) {
        if (!options.dots_per_inch) {
            throw UsageError(std::string(option) + " needs --dpi to turn millimetres into pixels");
        }
        return *options.dots_per_inch / MILLIMETRES_PER_INCH;
    };
    // Takes the size that will really be rendered, which without --size depends on whether photos
    // are scored, so the conversions below fit that image.
    const std::size_t image_size = options.image_size();
    const auto size = static_cast<double>(image_size);
    if (options.cell_mm) {
        const double cell_pixels = *options.cell_mm * pixels_per_mm("--cell-mm");
        // The cells must divide the image into a whole number, so the printed width is only close
        // to the one asked for: 5 mm at 300 dpi is 59.06 pixels, 2048 / 59.06 is 34.68, and 35
        // cells are made. A cell more than twice as wide as the image would round to 0 and is
        // raised to one.
        const double cells = std::max(1.0, std::round(size / cell_pixels));
        // Must come before the cast below, as a double too large for the integer type, or
        // infinite, has no defined conversion. For 0.05 mm at 300 dpi the count is 3468, more than
        // the 2048 pixels of the default size.
        if (cells > size) {
            throw UsageError("--cell-mm " + format_real(*options.cell_mm) + " at " +
                             std::to_string(*options.dots_per_inch) +
                             " dpi makes cells smaller than a pixel");
        }
        // From here on the count is treated like a typed one. cell_mm stays set, which lets the
        // check below tell which option the number came from.
        options.settings.cells = static_cast<std::int64_t>(cells);
    }
    // Cells are laid out on the drawing grid: a smaller one bounds them.
    const bool drawn_smaller = options.drawing_size && *options.drawing_size < image_size;
    // A drawing grid larger than the image does not raise the limit. With --size 2048 and
    // --drawing-size 1024 at most 1024 cells are allowed; with --drawing-size 4096 it is 2048.
    const std::size_t most_cells = drawn_smaller ? *options.drawing_size : image_size;
    if (options.settings.cells &&
        *options.settings.cells > static_cast<std::int64_t>(most_cells)) {
        const std::string bound =
            (drawn_smaller ? "the drawing size " : "the image size ") + std::to_string(most_cells);
        // The user who typed millimetres never saw a cell count, so this message shows how the
        // number came about.
        if (options.cell_mm) {
            throw UsageError("--cell-mm " + format_real(*options.cell_mm) + " at " +
                             std::to_string(*options.dots_per_inch) + " dpi makes " +
                             std::to_string(*options.settings.cells) + " cells, more than " +
                             bound);
        }
        throw UsageError("--cells must be a whole number from 1 to " + bound + ", got " +
                         std::to_string(*options.settings.cells));
    }
    // No patch is larger than the image and no trap wider: larger values change nothing in
    // print, and one turned from millimetres at a high resolution may not even be finite.
    const double area = size * size;
    if (options.min_feature_mm2) {
        const double per_mm = pixels_per_mm("--min-feature-mm2");
        // An area takes the factor twice: 2 mm² at 300 dpi is 2 x 11.81 x 11.81, about 279 pixels.
        const double pixels = *options.min_feature_mm2 * per_mm * per_mm;
        // Written as a negated comparison so that a NaN would be refused as well as a value too
        // large or infinite.
        if (!(pixels <= area)) {
            throw UsageError("--min-feature-mm2 " + format_real(*options.min_feature_mm2) +
                             " at " + std::to_string(*options.dots_per_inch) +
                             " dpi is more than the image's area of " + format_real(area) +
                             " pixels");
        }
        // The result is kept as a real number of pixels, not rounded. After this the pixel setting
        // holds the area whichever option gave it.
        options.settings.min_feature = pixels;
    } else if (options.settings.min_feature && *options.settings.min_feature > area) {
        throw UsageError("--min-feature must be a number from 0 to the image's area of " +
                         format_real(area) + " pixels, got " +
                         format_real(*options.settings.min_feature));
    }
    if (options.trap_mm) {
        // A length takes the factor once: 0.25 mm at 300 dpi is about 2.95 pixels.
        const double pixels = *options.trap_mm * pixels_per_mm("--trap-mm");
        if (!(pixels <= size)) {
            throw UsageError("--trap-mm " + format_real(*options.trap_mm) + " at " +
                             std::to_string(*options.dots_per_inch) +
                             " dpi is more than the image size of " +
                             std::to_string(image_size) + " pixels");
        }
        // check_separations looks at `trap` alone, so a trap given in millimetres has to be stored
        // here before it runs.
        options.trap = pixels;
    } else if (options.trap && *options.trap > size) {
        throw UsageError("--trap must be a number from 0 to the image size " +
                         std::to_string(image_size) + ", got " + format_real(*options.trap));
    }
}

// Needs resolve_print_sizes to have run: only then does `trap` stand for both --trap and
// --trap-mm. The trap is checked before the early return, since a trap without --separations is
// the very case to refuse.
void check_separations(const Options& options) {
    if (options.trap && !options.separations) {
        throw UsageError(std::string(options.trap_mm ? "--trap-mm" : "--trap") +
                         " needs --separations: it grows the plates");
    }
    if (!options.separations) {
        return;
    }
    // Without -o the extension is empty and fails the test below, so a missing name and a wrong
    // one share one error.
    std::string extension =
        options.image ? std::filesystem::path(*options.image).extension().string() : "";
    // Lets "PLATE.PNG" pass like "plate.png". The character goes in as unsigned because tolower is
    // undefined for the negative values a plain char may hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The extension includes its dot. A name that is nothing but ".png" has none by the rules of
    // std::filesystem and is refused.
    if (extension != ".png" && extension != ".svg" && extension != ".pdf") {
        throw UsageError("--separations needs -o with a .png, .svg or .pdf name, got " +
                         (options.image ? in_quotes(*options.image) : std::string("no -o")));
    }
}

/// `--trials` and `--calibrate` read trial files and render nothing: only -o (and for a summary,
/// --score-weights) go with them.
void check_trial_request(const Options& options) {
    // The caller has made sure that at least one of the two lists is filled, so no --trials files
    // means --calibrate was given.
    const bool summary = !options.trial_files.empty();
    if (summary && !options.calibration_files.empty()) {
        throw UsageError("--trials and --calibrate cannot be used together");
    }
    const char* const option = summary ? "--trials" : "--calibrate";
    // Clears what is allowed from a copy and compares the rest with untouched Options, so a
    // forbidden option needs no entry in a list. "--trials a.csv --seed 3" leaves the seed in the
    // copy and is refused. An option that is to be allowed here must be cleared here too.
    Options rest = options;
    rest.trial_files.clear();
    rest.calibration_files.clear();
    rest.image.reset();
    if (summary) {
        // With --calibrate the weights stay in the copy and so count as an option that does not
        // belong.
        rest.score_weights.reset();
    }
    if (rest != Options{}) {
        throw UsageError(std::string(option) + " reads trial files and renders nothing: it takes " +
                         (summary ? "only -o and --score-weights" : "only -o") + " besides them");
    }
    if (!summary && !options.image) {
        throw UsageError("--calibrate needs -o FILE to write the fitted weights to");
    }
}

/// A fit searches the shape settings and the seed itself, and writes what it finds.
void check_fit(const Options& options) {
    const SettingFlags& s = options.settings;
    // Pairs each condition with the name to report. What is missing from the table, such as
    // --template, --color-count and --cells, may go with a fit. The millimetre options must be
    // refused, as a fit returns from check_request before resolve_print_sizes could convert them.
    const std::array<std::pair<bool, std::string_view>, 14> not_with_fit = {{
        {options.preset.has_value(), "--preset"},
        {s.seed.has_value(), "--seed"},
        {options.seeds.has_value(), "--seeds"},
        {s.layers.has_value(), "--layers"},
        {s.scale.has_value(), "--scale"},
        {s.angular_strength.has_value(), "--angular-strength"},
        {s.colors.has_value(), "--colors"},
        {s.shares.has_value(), "--shares"},
        {s.colors_from.has_value(), "--colors-from"},
        {!options.score_photos.empty(), "--score"},
        {options.size.has_value(), "--size"},
        {options.drawing_size.has_value(), "--drawing-size"},
        {options.saved_preset.has_value() || options.palette, "--save-preset or --palette"},
        {options.separations || s.min_feature.has_value() || options.cell_mm.has_value() ||
             options.min_feature_mm2.has_value() || options.trap.has_value() ||
             options.trap_mm.has_value(),
         "--separations, --trap, --cell-mm or --min-feature"},
    }};
    // The first match in the table's order is reported, not the first one typed.
    for (const auto& [given, option] : not_with_fit) {
        if (given) {
            throw UsageError(std::string(option) +
                             " cannot be used with --fit: the fit chooses the settings from the "
                             "photos and writes its candidates at " +
                             std::to_string(FIT_IMAGE_SIZE) + " pixels");
        }
    }
    // The fit draws its own patterns: a picture to score would be taken and then not used.
    if (options.pattern_image) {
        throw UsageError("--pattern cannot be used with --fit: the fit scores the patterns it draws");
    }
    // A fit cannot rank more candidates than it evaluates: --best 50 with --budget 40 is refused.
    if (options.best && options.budget && *options.best > *options.budget) {
        throw UsageError("--best " + std::to_string(*options.best) +
                         " is more than the budget of " + std::to_string(*options.budget) +
                         " evaluations");
    }
    // The same limit when no budget is typed: --best is then held against the default one.
    if (!options.budget && options.best && *options.best > DEFAULT_FIT_BUDGET) {
        throw UsageError("--best " + std::to_string(*options.best) +
                         " is more than the budget of " + std::to_string(DEFAULT_FIT_BUDGET) +
                         " evaluations");
    }
    // Without the placeholder every candidate would overwrite the one before.
    const std::size_t best = options.best.value_or(DEFAULT_FIT_BEST);
    // A single candidate makes a single file, so --best 1 needs no placeholder. When --best is not
    // given the default count decides.
    if (options.image && best > 1 && options.image->find(RANK_PLACEHOLDER) == std::string::npos) {
        throw UsageError("with --fit the name given to -o must contain {rank}, got " +
                         in_quotes(*options.image));
    }
    // The limit is the size at which candidates are scored, not the larger one at which they are
    // written. The usual cell check is in resolve_print_sizes, which a fit does not reach.
    if (options.settings.cells && *options.settings.cells > static_cast<std::int64_t>(FIT_SCORED_SIZE)) {
        throw UsageError("--cells must be a whole number from 1 to " +
                         std::to_string(FIT_SCORED_SIZE) + " with --fit, got " +
                         std::to_string(*options.settings.cells));
    }
}

// Runs once, after all arguments are read. The order of the checks decides which error is shown
// when several apply, and later ones rely on earlier ones. It takes the options by reference
// because resolve_print_sizes fills in pixel values.
void check_request(Options& options) {
    // Comes first because a trial request needs none of the outputs asked for below.
    if (!options.trial_files.empty() || !options.calibration_files.empty()) {
        check_trial_request(options);
        return;
    }
    const bool scored = !options.score_photos.empty();
    const bool fitted = !options.fit_photos.empty();
    // Returns before the general checks, which would refuse --budget and --sheet and would ask for
    // --seeds beside --best.
    if (fitted) {
        check_fit(options);
        return;
    }
    // Scoring counts as output because it prints its lines, so it needs no file name.
    if (!options.image && !options.saved_preset && !options.palette && !scored) {
        throw UsageError(
            "nothing to do: give -o FILE, --palette, --save-preset FILE or --score PHOTO");
    }
    if (!options.pattern_widths.empty() && !scored) {
        throw UsageError("--pattern-width needs --score PHOTO");
    }
    if (options.score_weights && !scored) {
        throw UsageError("--score-weights needs --score PHOTO or --trials FILE...");
    }
    // Only requests without --fit get this far, so either option is out of place here.
    if (options.budget || options.sheet) {
        throw UsageError(std::string(options.budget ? "--budget" : "--sheet") +
                         " needs --fit PHOTO");
    }
    if (options.pattern_image) {
        if (!scored) {
            throw UsageError("--pattern needs --score PHOTO: it scores the picture against photos");
        }
        // The last entry catches any setting by comparing them all with untouched ones. The
        // entries before it name a single option each, so the message can be exact.
        const std::pair<bool, std::string_view> others[] = {
            {options.image.has_value(), "-o"},
            {options.saved_preset.has_value(), "--save-preset"},
            {options.palette, "--palette"},
            {options.seeds.has_value(), "--seeds"},
            {options.preset.has_value(), "--preset"},
            {options.settings != SettingFlags{} || options.seamless || options.size ||
                 options.drawing_size || options.dots_per_inch,
             "pattern settings"},
        };
        for (const auto& [given, option] : others) {
            if (given) {
                throw UsageError("--pattern scores the picture as it is: it cannot be combined with " +
                                 std::string(option));
            }
        }
    }
    // --seeds supplies what --best chooses from and --score, tested next, the order to choose by;
    // neither alone is enough.
    if (options.best && !options.seeds) {
        throw UsageError("--best needs --seeds A-B: it picks among several seeds");
    }
    if (options.best && !scored) {
        throw UsageError("--best needs --score PHOTO: the seeds are ranked by how well they blend");
    }
    // Must run before check_separations, which sees a trap given in millimetres only once it has
    // been turned into pixels.
    resolve_print_sizes(options);
    check_separations(options);
    // The checks from here on concern only runs over several seeds.
    if (!options.seeds) {
        return;
    }
    if (options.settings.seed) {
        throw UsageError("--seed and --seeds cannot be used together");
    }
    // Without the placeholder every seed would overwrite the previous one's file.
    const auto check_name = [](const std::optional<std::string>& name, std::string_view option) {
        // A name that was not given passes, so a run with only --palette or --score needs no
        // placeholder.
        if (name && name->find(SEED_PLACEHOLDER) == std::string::npos) {
            throw UsageError("with --seeds the name given to " + std::string(option) +
                             " must contain {seed}, got " + in_quotes(*name));
        }
    };
    check_name(options.image, "-o");
    check_name(options.saved_preset, "--save-preset");
}

}  // namespace

// An explicit --size wins. Otherwise a pattern that is only exported gets the export size, and a
// scored one a size that depends on whether one seed or a range is scored. resolve_print_sizes
// relies on this too, so millimetres are converted for the size chosen here.
std::size_t Options::image_size() const {
    if (size) {
        return *size;
    }
    if (score_photos.empty()) {
        return SIZE_EXPORT;
    }
    return seeds ? SIZE_SEARCHED : SIZE_SCORED;
}

// Expects the arguments without the program's name. Returns options that have passed all checks,
// except after --help or --version, when the combination is left unchecked.
Options parse_options(std::span<const std::string_view> arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        std::string_view name = argument;
        std::optional<std::string_view> value;
        // Splits at the first '=' only, so "--sheet=a=b.png" gives the value "a=b.png". Short
        // options are not split: "-o=x.png" is looked up whole and is unknown.
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const OptionRule* rule = find_rule(name);
        // Text starting with '-' is taken for a mistyped option and shown without its value;
        // anything else is a stray argument and is shown whole.
        if (rule == nullptr) {
            throw UsageError(argument.starts_with("-")
                                 ? "unknown option " + in_quotes(name)
                                 : "unexpected argument " + in_quotes(argument));
        }
        // Tests whether a value was attached, not whether it has any text, so "--palette=" is
        // refused as well.
        if (!rule->takes_value && value) {
            throw UsageError(std::string(name) + " takes no value");
        }
        // "--seed=" counts as having a value, an empty one, and does not take the next argument.
        if (rule->takes_value && !value) {
            if (i + 1 == arguments.size()) {
                throw UsageError(std::string(name) + " needs a value");
            }
            // The next argument is the value whatever it looks like, so "--angular-strength -1"
            // works. Moving i on keeps the loop from reading it again as an option.
            value = arguments[++i];
        }
        rule->apply(options, value.value_or(std::string_view{}));
        // A list of files: every argument up to the next option is one more.
        if (rule->name == "--trials" || rule->name == "--calibrate") {
            // Lets a shell pattern such as "--trials *.csv" work: each further file goes through
            // the same rule and joins the same list. An argument starting with '-' ends the list,
            // so a file with such a name needs "./" before it.
            while (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
                rule->apply(options, arguments[++i]);
            }
        }
        // Tested after each option, so nothing behind --help is read and an incomplete request
        // still gets its help. A mistake typed before it is reported all the same.
        if (options.help || options.version) {
            return options;
        }
    }
    // Has to wait for the last argument: --dpi may follow --cell-mm, and --seeds may follow
    // --best.
    check_request(options);
    return options;
}

// The limits and defaults in the text are written out by hand, while the checks use constants.
// Whoever changes a constant such as MAX_IMAGE_SIZE or a rule in OPTION_RULES must change the text
// too.
std::string help_text() {
    // A raw string, so line breaks and quotes stand as they are printed. The text must not contain
    // a closing parenthesis directly followed by a double quote, which would end it.
    std::string text = R"(Usage: tessvane-render [OPTION]...
Renders a camouflage pattern without opening a window.

Settings start from the defaults (template Ocean, layers 3, scale 6.0,
angular strength 0.2, color count 2, a random seed from 0 to 9999, which is
reported on standard error), then take all six settings of the preset file if
one is given, then each setting option. Values are kept as typed and read when
rendering: whole-number settings truncate reals ("--layers 2.7" gives 2).

Settings:
      --preset FILE            start from the settings in this preset file, or
                               in a PNG or SVG image exported by Tessvane
      --template NAME          template name: Ocean, Woodland, Desert, Mountain,
                               Zebra, Dazzle, "Ocean & Sky" or any other text
      --seed N                 seed, 0 to 4294967295
      --layers N               number of noise layers, 1 to 64
      --scale X                region scale, above 0
      --angular-strength X     strength of the angular breakup
      --color-count N          number of colours, 1 to 256

Output (at least one, or --score, is required):
  -o FILE                      write the image; the extension picks the format
                               (see "Image formats" below); .svg and .pdf
                               write the colour regions' traced outlines
      --size N                 image width and height, 2 to 16384 (default
                               2048)
      --seamless               make the pattern tile without a seam: the blur
                               wraps around the edges and the angular breakup
                               repeats; the colours are those of the normal
                               pattern. A preset may ask for it too
                               ("seamless": true), and --save-preset keeps it
      --drawing-size N         draw the noise on an N x N grid (2 to 16384)
                               and show it at --size: the same settings and
                               drawing size give the same pattern at every
                               image size, e.g. --drawing-size 1024 --size
                               8192 is the window's preview as a print
                               (default: the image size)
      --dpi N                  store a print resolution of N dots per inch in
                               the image, 1 to 100000; an SVG gets its width
                               and height in mm, a PDF page is the image at N
                               dots per inch. Without it a PNG or SVG stores
                               no resolution (an SVG is sized in pixels) and
                               a PDF page is the image at 300 dpi
      --colors LIST            own colours, band by band: '#556b2f,#8b7d6b';
                               bands without one keep the template's colour
      --shares LIST            the bands' relative areas: 0.5,0.3,0.2; a band
                               without one gets the mean of those given
      --colors-from FILE       take the colour count's dominant colours of a
                               photo (darkest first) and the share of the
                               photo each covers; or the colours of a GIMP
                               palette (.gpl) or Adobe swatch file (.ase),
                               which set the colour count too (unless
                               --color-count is given) and equal shares; a
                               later --colors or --shares overrides them
      --palette                print the colours in use, one #rrggbb a line in
                               band order
      --save-preset FILE       write the settings as a preset file

Digital patterns, print and cutting:
      --cells K                a digital pattern: the image cut into K x K
                               square cells, each in one colour (the band of
                               the field's mean over it); 1 to the size. Kept
                               in presets as "cells". An SVG or PDF of it runs
                               exactly along the cell boundaries
      --cell-mm X              cells X mm wide in print (needs --dpi)
      --min-feature AREA       give every patch of one colour smaller than AREA
                               pixels (4-connected) the colour that most of its
                               border touches, until none is left; kept in
                               presets as "min_feature"
      --min-feature-mm2 X      the same for patches smaller than X mm² in print
                               (needs --dpi)
      --separations            also write one plate a colour beside the -o
                               image (.png, .svg or .pdf): NAME-1.png ...
                               NAME-n.png, each that colour's own region in
                               black (1-bit PNG, or black vector art), in the
                               image's size and dpi; together the plates cover
                               every pixel once
      --trap PX                grow every plate by PX pixels so that
                               neighbouring plates overlap (needs
                               --separations)
      --trap-mm X              the same in mm (needs --dpi)

An -o name ending in .gpl or .ase writes the palette in use as a GIMP palette
or Adobe Swatch Exchange file (RGB, global colours) instead of an image, each
colour named after the pattern and its band ("Woodland 4242 band 1"); the GIMP
file notes each colour's share of the image in a comment.

Several seeds:
      --seeds A-B              render every seed from A to B inclusive (at most
                               100000); the names given to -o and --save-preset
                               must contain {seed}, which is replaced by the
                               seed. For each seed in turn, --palette prints
                               its colours as "SEED: #rrggbb", one a line, and
                               the path of every file written follows on a line
                               of its own. Cannot be combined with --seed.

Scoring against photos:
      --score PHOTO            score how well the pattern blends into a terrain
                               photo (any format the image plug-ins read); may
                               be repeated. Prints one line a photo and width:
                               the photo's path (and "width W" when several
                               widths are given), then "blend B" from 0 to 100
                               (100: the photo's own texture, 0: a plain target
                               of its mean colour; higher is better) and the
                               measures behind it: "colour X" (earth mover's
                               distance between the colours, Oklab x 100),
                               "scale Y" (how far the grain is off, in
                               doublings), "edges Z" (the share of the
                               outline's edges that break it, 0 to 1, higher is
                               better), "texture T" (how the contrast is spread
                               over scales, lower is better), "grain" (finer or
                               coarser, as a multiple), "contrast" (as a
                               multiple of the photo's) and the three fits from
                               0 to 100 that make the blend, tab-separated. With
                               two or more lines a last line "worst" with the
                               worst of each. After a single pattern's scores,
                               "advice" lines say what to change, each checked
                               to help. The pattern is rendered at 1024 (512
                               with --seeds) unless --size is given
      --pattern-width W[,W...] the pattern's width as a part of the photo's
                               width, each above 0 and at most 1 (default
                               0.25): a list scores it at each, as if seen from
                               several distances
      --pattern IMAGE          score IMAGE (a scan of a fabric, another
                               pattern, a photo patch; its centred square) in
                               place of a rendered pattern; takes no settings
      --best K                 with --seeds and --score: score every seed, print
                               the K best lines by blend, best first, each
                               beginning with "seed S", and write only those
                               seeds' files
      --score-weights FILE     weights fitted with --calibrate: every score line
                               gains "fitted T", the seconds an observer is
                               predicted to take to find the pattern (higher
                               is better), and --best ranks by it; --fit
                               fits to it

Find the Target trials (run in the window, one CSV file an observer):
      --trials FILE...         pool the files and print, one line a candidate,
                               best hidden first: its rank, name, targets
                               shown and found, the median time in seconds
                               (a time-out counts as the limit), the mean of
                               ln(seconds) with its 95 % bootstrap interval,
                               and its mean score; then Spearman's rho between
                               the scores and the mean times with its interval.
                               -o FILE writes the same as CSV. With
                               --score-weights, the fitted score is compared
      --calibrate FILE...      fit how the score's terms predict ln(seconds)
                               over all the files' targets (least squares),
                               print each weight with its 95 % interval and
                               the correlation reached, also on each observer
                               predicted from the others; -o FILE writes the
                               weights for --score-weights

Fitting patterns to a terrain:
      --fit PHOTO              find the patterns that blend best into this photo
                               (may be repeated: into all of them): the colours
                               and their shares come from the photos together,
                               each weighing the same; region scale, layers,
                               angular breakup and seed are searched, starting
                               from the grain the photos show, for the highest
                               worst blend over every photo and pattern width.
                               Prints one line a candidate, best first: its
                               rank, its settings as options of this program
                               and "worst blend B". With -o (a name containing
                               {rank}) each candidate is written at 1024 x 1024
                               with its settings inside
      --pattern-width LIST     with --fit, the widths to blend at, comma-
                               separated (default 0.25)
      --color-count N          with --fit, 2 to 6 colours (default: chosen from
                               the photos, the fewest that match them closely)
      --cells K                with --fit, a digital pattern of K x K cells (1
                               to 512), kept fixed
      --template NAME          with --fit, the template whose draws shape the
                               pattern (default Ocean); its colours are not used
      --budget N               patterns the fit renders and scores, 1 to
                               100000 (default 400)
      --best K                 candidates printed and written (default 9, at
                               most the budget)
      --sheet FILE.png         write a contact sheet: each candidate a row, in
                               the targets of each photo at each width, with
                               its blend beneath
      --score-weights FILE     with --fit, fit to the time these weights predict
                               an observer takes to find the pattern (the
                               shortest over photos and widths) instead
The same photos and options give the same candidates on every run.

Without --seeds, {seed} in an output name is replaced by the seed too, and
nothing but the palette is printed on standard output. A run that takes over
a second shows how far it has got on standard error when that is a terminal.

The same settings always give the same image: it is the pattern the window
shows after pressing Generate a second time without changing anything.

  -h, --help                   show this help and exit
      --version                show the version and exit

PNG images carry the settings that made them (a "Tessvane Preset" text
chunk), and SVG images in their metadata, so --preset can start from any PNG
or SVG this program wrote.

Options that take a value accept "--option VALUE" and "--option=VALUE".
A pattern too finely detailed for outlines (more than 4.2 million outline
points, an SVG of some 46 MB) is refused as SVG or PDF before it is traced.

Exit status: 0 on success, 1 when a setting or file (a preset, a photo, an
output) is at fault, 2 when the command line is. All settings and output
names are checked before anything is rendered or written, and a run writes
all its files or none; under --seeds each seed does, and a seed that fails
stops the run with the seeds before it written.
)";
    text += "\nImage formats:";
    // The image formats are asked for when the help is shown, so the list matches what can be
    // written here. The vector formats are not part of this loop and are added by name below.
    for (const std::string& extension : writable_image_extensions()) {
        text += " " + extension;
    }
    return text + "\nVector formats: svg pdf\n";
}

}  // namespace tessvane::cli
