// SPDX-License-Identifier: GPL-3.0-or-later
#include "swatches.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "file_extension.hpp"
#include "input_file.hpp"
#include "number_text.hpp"
#include "utf8.hpp"

namespace tessvane {

namespace {

// Writes colour swatches as GIMP palettes or Adobe Swatch Exchange (ASE) files and reads the
// colours back from either. Writing picks the format by the file's extension, while reading goes
// by the first bytes and ignores the name. band_swatches makes the named swatches that the two
// encoders take; the parsers return bare colours, without names or shares. ASE numbers are
// big-endian and pass through append_u16 and append_u32 on the way out and AseReader on the way
// in. Faults throw FileError, and a file that yields no colour counts as one.
constexpr std::string_view GIMP_HEADER = "GIMP Palette";
constexpr std::string_view ASE_SIGNATURE = "ASEF";
constexpr std::uint16_t ASE_GROUP_START = 0xC001;
constexpr std::uint16_t ASE_GROUP_END = 0xC002;
constexpr std::uint16_t ASE_COLOR = 0x0001;
constexpr std::uint16_t ASE_GLOBAL = 0;

// A GIMP palette is read line by line, so a line break inside a title or name would start a line
// of its own that a reader could take for a colour or refuse.
void check_line(std::string_view text, std::string_view what) {
    if (!is_valid_utf8(text) || text.find_first_of("\r\n") != std::string_view::npos) {
        throw FileError("cannot write a swatch " + std::string(what) +
                        " that is not one line of UTF-8 text");
    }
}

// Writes the high byte first and ignores bits above the lowest sixteen, which lets append_u32 pass
// its halves.
void append_u16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 8U) & 0xFFU));
    out.push_back(static_cast<char>(value & 0xFFU));
}

void append_u32(std::string& out, std::uint32_t value) {
    append_u16(out, value >> 16U);
    append_u16(out, value & 0xFFFFU);
}

/// `text` as UTF-16 code units, big-endian, with the terminating zero ASE names carry.
std::string utf16_name(std::string_view text) {
    // The units are counted while they are encoded, because the count has to stand in front of
    // them. "A" becomes 00 02 00 41 00 00: two units, the letter and the terminating zero.
    std::string out;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = decode_utf8(text, i);
        if (c.fault != Utf8Character::Fault::none) {
            throw FileError("cannot write a swatch name that is not valid UTF-8");
        }
        i += c.length;
        if (c.code > 0xFFFF) {
            const std::uint32_t offset = c.code - 0x10000;
            append_u16(out, 0xD800 + (offset >> 10U));
            append_u16(out, 0xDC00 + (offset & 0x3FFU));
            units += 2;
        } else {
            append_u16(out, c.code);
            ++units;
        }
    }
    append_u16(out, 0);
    // The count field has sixteen bits and includes the terminating zero, which leaves 65534 units
    // for the name. A character above U+FFFF uses two of them.
    if (units + 1 > 0xFFFF) {
        throw FileError("cannot write a swatch name of more than 65534 characters");
    }
    std::string counted;
    append_u16(counted, static_cast<std::uint32_t>(units + 1));
    return counted + out;
}

[[noreturn]] void malformed(std::string_view source, const std::string& fault) {
    throw FileError("cannot read swatches from '" + std::string(source) + "': " + fault);
}

std::vector<Color> parse_gimp(std::string_view text, std::string_view source) {
    std::vector<Color> colors;
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counts skipped lines too, so that the number in an error is the one an editor shows.
        ++line_number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line_number == 1) {
            continue;  // the header, checked by the caller
        }
        const auto first = line.find_first_not_of(" \t");
        // Comments may be indented, but "Name:" and "Columns:" are recognised only at the very
        // start of a line. All of these are skipped wherever they occur, not just below the
        // header.
        if (first == std::string_view::npos || line[first] == '#' || line.starts_with("Name:") ||
            line.starts_with("Columns:")) {
            continue;
        }
        // Three numbers 0..255 separated by blanks, then an optional name.
        std::array<int, 3> channels{};
        std::size_t at = first;
        // In "255   0  64" the numbers are found at 0, 6 and 9, each search starting where the
        // last number stopped. If the line ends early, `at` becomes npos, no value results and the
        // line is refused. What follows the third number is left unread.
        for (int& channel : channels) {
            at = line.find_first_not_of(" \t", at);
            const std::size_t stop = std::min(line.find_first_of(" \t", at), line.size());
            const auto value = at == std::string_view::npos
                                   ? std::nullopt
                                   : parse_integer(line.substr(at, stop - at));
            if (!value || *value < 0 || *value > 255) {
                malformed(source, "line " + std::to_string(line_number) +
                                      " is no colour \"R G B name\" with R, G, B from 0 to 255");
            }
            channel = static_cast<int>(*value);
            at = stop;
        }
        // The range check above makes these narrowing casts lossless.
        colors.push_back({static_cast<std::uint8_t>(channels[0]),
                          static_cast<std::uint8_t>(channels[1]),
                          static_cast<std::uint8_t>(channels[2])});
    }
    return colors;
}

/// Reads big-endian numbers from an ASE file, refusing to read past its end.
class AseReader {
public:
    // Keeps views only, so the bytes and the source name must outlive the reader.
    AseReader(std::string_view bytes, std::string_view source) : bytes_(bytes), source_(source) {}

    std::size_t at() const { return at_; }
    bool done() const { return at_ >= bytes_.size(); }

    std::uint32_t u16() { return static_cast<std::uint32_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    // Takes the four bytes as the bit pattern of a float: 3F 80 00 00 is 1.0. NaN and infinities
    // can come out, so checked_channel has to follow.
    float f32() { return std::bit_cast<float>(u32()); }
    std::string_view bytes(std::size_t count) {
        need(count);
        const std::string_view piece = bytes_.substr(at_, count);
        at_ += count;
        return piece;
    }
    void skip_to(std::size_t offset) {
        // Meant for moving forward. An offset behind the current one wraps to a huge count, which
        // need() refuses.
        need(offset - at_);
        at_ = offset;
    }

private:
    void need(std::size_t count) const {
        // Compares with what is left instead of adding to at_, so a huge count cannot overflow.
        // This holds because at_ never passes the end.
        if (count > bytes_.size() - at_) {
            malformed(source_,
                      "the file ends at byte " + std::to_string(bytes_.size()) + " inside a block");
        }
    }
    std::uint64_t take(std::size_t count) {
        need(count);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Shifts earlier bytes up as each new one arrives: 01 02 gives 258. Without the cast,
            // a byte of 0x80 or more could be negative and would spoil the higher bits.
            value = (value << 8U) | static_cast<unsigned char>(bytes_[at_ + i]);
        }
        at_ += count;
        return value;
    }

    std::string_view bytes_;
    std::string_view source_;
    std::size_t at_ = 0;
};

/// A channel of colour `block`, which must be a number from 0 to 1.
double checked_channel(double value, std::size_t block, std::string_view source) {
    // Written as a negation so that NaN, for which both comparisons are false, is refused as well.
    if (!(value >= 0.0 && value <= 1.0)) {
        malformed(source, "colour " + std::to_string(block) + " has a channel of " +
                              (std::isfinite(value) ? format_real(value) : std::string("no number")) +
                              ", not a number from 0 to 1");
    }
    return value;
}

// Needs a value from 0 to 1, as checked_channel ensures. Rounding to the nearest makes 0.5 into
// 128, and brings back each byte that adobe_swatch_exchange divided by 255.
std::uint8_t channel_byte(double value) {
    return static_cast<std::uint8_t>(std::lround(value * 255.0));
}

std::vector<Color> parse_ase(std::string_view bytes, std::string_view source) {
    AseReader reader(bytes, source);
    // The signature, already checked by parse_swatches.
    reader.bytes(4);
    const std::uint32_t major = reader.u16();
    // The minor version is read to get past it and does not matter.
    reader.u16();
    if (major != 1) {
        malformed(source, "ASE version " + std::to_string(major) + " is not supported (only 1)");
    }
    const std::uint32_t blocks = reader.u32();
    std::vector<Color> colors;
    // Stops at the declared number of blocks or at the end of the file, whichever comes first. A
    // file that ends cleanly between two blocks is accepted even if it declares more, and bytes
    // after the last declared block are not looked at.
    for (std::uint32_t b = 0; b < blocks && !reader.done(); ++b) {
        const std::size_t block = b + 1;
        const std::uint32_t type = reader.u16();
        const std::uint32_t length = reader.u32();
        // The length counts from just behind its own field. It is not yet known to be true, so the
        // content is read first and compared with it afterwards.
        const std::size_t block_end = reader.at() + length;
        const auto wrong_length = [&](const std::string& why) {
            malformed(source, "block " + std::to_string(block) + " has a wrong length field: " +
                                  std::to_string(length) + " bytes, " + why);
        };
        if (type == ASE_COLOR) {
            const std::uint32_t name_units = reader.u16();
            // The name is passed over, two bytes a unit; its count already includes the
            // terminating zero.
            reader.bytes(2 * static_cast<std::size_t>(name_units));
            const std::string_view model = reader.bytes(4);
            // Each call takes the next four bytes, so the order of the calls below is the order of
            // the channels in the file.
            const auto channel = [&] { return checked_channel(reader.f32(), block, source); };
            if (model == "RGB ") {
                const double red = channel();
                const double green = channel();
                const double blue = channel();
                colors.push_back({channel_byte(red), channel_byte(green), channel_byte(blue)});
            } else if (model == "Gray") {
                const std::uint8_t grey = channel_byte(channel());
                colors.push_back({grey, grey, grey});
            } else if (model == "CMYK") {
                const double cyan = channel();
                const double magenta = channel();
                const double yellow = channel();
                const double black = channel();
                // The plain conversion: without the print profile nothing better is known.
                colors.push_back({channel_byte((1.0 - cyan) * (1.0 - black)),
                                  channel_byte((1.0 - magenta) * (1.0 - black)),
                                  channel_byte((1.0 - yellow) * (1.0 - black))});
            } else {
                malformed(source, "colour " + std::to_string(block) + " is in the colour model \"" +
                                      std::string(model) +
                                      "\", which cannot be read (RGB, Gray and CMYK can)");
            }
        } else if (type != ASE_GROUP_START && type != ASE_GROUP_END) {
            malformed(source, "block " + std::to_string(block) + " has the unknown type " +
                                  std::to_string(type));
        }
        // Its content read, a block that claims more or less than it holds is named as such.
        const std::size_t content_start = block_end - length;
        // A block with a one-unit name and RGB channels takes 2 + 2 + 4 + 12 = 20 bytes up to its
        // last channel, so a length of 10 is reported here.
        if (reader.at() > block_end) {
            wrong_length("fewer than the " + std::to_string(reader.at() - content_start) +
                         " its content takes");
        }
        // Comes before skip_to, which would refuse the same block with a message that does not
        // mention the length field.
        if (block_end > bytes.size()) {
            wrong_length("more than the " + std::to_string(bytes.size() - content_start) +
                         " left in the file");
        }
        // Passes what was not read: a colour block's remaining bytes, such as its colour type, or
        // the whole content of a group block. Colours inside groups therefore end up in one flat
        // list, in file order.
        reader.skip_to(block_end);
    }
    return colors;
}

}  // namespace

std::vector<Swatch> band_swatches(std::string_view title, std::span<const Color> colors,
                                  std::span<const double> shares) {
    std::vector<Swatch> swatches;
    swatches.reserve(colors.size());
    for (std::size_t band = 0; band < colors.size(); ++band) {
        Swatch swatch{std::string(title) + " band " + std::to_string(band + 1), colors[band],
                      std::nullopt};
        // Shares may be fewer than the colours, or none at all; bands beyond them get no share,
        // and surplus shares are ignored.
        if (band < shares.size()) {
            swatch.share = shares[band];
        }
        swatches.push_back(std::move(swatch));
    }
    return swatches;
}

bool is_swatch_name(const std::filesystem::path& path) {
    const std::string extension = lowercase_extension(path);
    return extension == ".gpl" || extension == ".ase";
}

std::string gimp_palette(std::string_view title, std::span<const Swatch> swatches) {
    check_line(title, "title");
    // The column count follows the number of swatches up to 16: 5 swatches give 5 columns, 40 give
    // 16.
    std::string text = std::string(GIMP_HEADER) + "\nName: " + std::string(title) +
                       "\nColumns: " + std::to_string(std::min<std::size_t>(swatches.size(), 16)) +
                       "\n#\n";
    for (const Swatch& swatch : swatches) {
        check_line(swatch.name, "name");
        if (swatch.share) {
            // Rounds to a tenth of a percent: 0.1234 becomes 123.4, then 123, then 12.3. The
            // leading '#' makes parse_gimp skip the line.
            text += "# " + swatch.name + ": " +
                    format_real(std::round(*swatch.share * 1000.0) / 10.0) + " % of the pattern\n";
        }
        // Three numbers of at most three digits, two blanks and the final zero take 12 of the 16
        // characters.
        char channels[16];
        std::snprintf(channels, sizeof channels, "%3d %3d %3d", swatch.color.red,
                      swatch.color.green, swatch.color.blue);
        text += std::string(channels) + "\t" + swatch.name + "\n";
    }
    return text;
}

std::string adobe_swatch_exchange(std::span<const Swatch> swatches) {
    std::string ase(ASE_SIGNATURE);
    append_u16(ase, 1);
    append_u16(ase, 0);
    // Must equal the number of blocks that follow; one is written for each swatch, and none for
    // groups.
    append_u32(ase, static_cast<std::uint32_t>(swatches.size()));
    for (const Swatch& swatch : swatches) {
        // Built apart from the file's text, because its size has to be written before it.
        std::string block = utf16_name(swatch.name);
        block += "RGB ";
        for (const std::uint8_t channel :
             {swatch.color.red, swatch.color.green, swatch.color.blue}) {
            append_u32(block, std::bit_cast<std::uint32_t>(static_cast<float>(channel) / 255.0F));
        }
        append_u16(block, ASE_GLOBAL);
        append_u16(ase, ASE_COLOR);
        // Covers the content only, not the type or this field. A swatch named "A" takes 6 bytes
        // for the name, 4 for the model, 12 for the channels and 2 for the colour type: 24.
        append_u32(ase, static_cast<std::uint32_t>(block.size()));
        ase += block;
    }
    return ase;
}

std::string encode_swatch_file(const std::filesystem::path& path, std::string_view title,
                               std::span<const Swatch> swatches) {
    const std::string extension = lowercase_extension(path);
    // Refuses other names first, so that the choice below can take whatever is not .gpl for .ase.
    // The title goes only into a GIMP palette.
    if (extension != ".gpl" && extension != ".ase") {
        throw FileError("cannot write swatches to '" + path.string() +
                        "': only .gpl and .ase names are swatch files");
    }
    return extension == ".gpl" ? gimp_palette(title, swatches) : adobe_swatch_exchange(swatches);
}

void write_swatch_file(const std::filesystem::path& path, std::string_view title,
                       std::span<const Swatch> swatches) {
    // The encoding is complete before the writing starts, so a bad name or title leaves an
    // existing file as it was.
    write_file_atomically(path, encode_swatch_file(path, title, swatches));
}

std::vector<Color> parse_swatches(std::string_view bytes, std::string_view source) {
    std::string_view text = bytes;
    // A byte order mark is allowed before a GIMP palette, which is text. The ASE signature is
    // looked for in the untouched bytes, so a mark in front of it is refused.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<Color> colors;
    if (text.starts_with(GIMP_HEADER)) {
        colors = parse_gimp(text, source);
    } else if (bytes.starts_with(ASE_SIGNATURE)) {
        colors = parse_ase(bytes, source);
    } else {
        malformed(source,
                  "it is neither a GIMP palette (starting \"GIMP Palette\") nor an Adobe "
                  "Swatch Exchange file");
    }
    // Catches files that are well formed but hold only a header, comments or groups, so callers
    // can count on at least one colour.
    if (colors.empty()) {
        malformed(source, "it holds no colour");
    }
    return colors;
}

std::vector<Color> load_swatch_file(const std::filesystem::path& path) {
    return parse_swatches(InputFile(path).read_all(MAX_SWATCH_FILE_BYTES, "swatch file"),
                          path.string());
}

}  // namespace tessvane
