// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_encoder_check.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "file_error.hpp"
#include "image_file.hpp"
#include "input_fault.hpp"
#include "plate_png.hpp"
#include "png_check.hpp"
#include "png_decoder.hpp"
#include "png_settings.hpp"
#include "png_writer.hpp"
#include "render_context.hpp"
#include "version.hpp"

namespace tessvane {

namespace {

/// The input read front to back; past its end every byte reads as 0.
class InputBytes {
public:
    explicit InputBytes(std::string_view bytes) : bytes_(bytes) {}

    std::uint8_t byte() {
        return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0;
    }

    // Big-endian: the bytes 0x01 0x02 read by word(2) give 258. Bytes missing at the end of the
    // input count as low-order zeros.
    std::uint32_t word(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }

    // Unlike byte(), this does not pad: near the end of the input the result is shorter than
    // `count`, and at the end it is empty.
    std::string take(std::size_t count) {
        const std::string_view taken = bytes_.substr(std::min(at_, bytes_.size()), count);
        at_ += taken.size();
        return std::string(taken);
    }

    /// What is left, or a single zero byte when nothing is.
    std::string_view rest() const {
        // The explicit length keeps the zero byte in the view. The result is therefore never
        // empty, which pixel_byte() needs for its modulo.
        return at_ < bytes_.size() ? bytes_.substr(at_) : std::string_view("\0", 1);
    }

private:
    std::string_view bytes_;
    // Stays within bytes_.size(): byte() stops there, and take() adds only what it got.
    std::size_t at_ = 0;
};

// read_picture casts the numbers 0 to 2 to this type, so the order decides which encoder an input
// selects.
enum class Encoder { rgb, indexed, plate };

/// PNG's colour types.
constexpr int GREY = 0;
constexpr int RGB = 2;
constexpr int INDEXED = 3;

// One image to encode and what its file should hold. Plates use dots_per_inch and have no texts;
// the other encoders use per_metre. The colours, `rest` and index_range are filled for indexed
// images only.
struct Picture {
    Encoder encoder = Encoder::rgb;
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<PngText> texts;
    std::optional<std::uint32_t> per_metre;
    std::optional<int> dots_per_inch;
    std::vector<Color> colors;
    Color rest;
    // Indices are taken modulo this, so it must not be zero for an indexed image.
    unsigned index_range = 0;
    std::string pattern;

    /// Byte `i` of the pixels in the order they are painted: RGB samples, indices or inked flags.
    std::uint8_t pixel_byte(std::size_t i) const {
        // The pattern repeats over the whole image without regard to rows: with 5 bytes, pixel
        // byte 7 is pattern byte 2.
        const auto byte = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
        return encoder == Encoder::rgb       ? byte
               : encoder == Encoder::indexed ? static_cast<std::uint8_t>(byte % index_range)
                                             : static_cast<std::uint8_t>(byte & 1U);
    }
};

// Builds the picture by consuming the input in a fixed order. Adding, dropping or moving a read
// shifts the meaning of every byte after it, and with it what saved inputs describe.
Picture read_picture(std::string_view bytes) {
    InputBytes input(bytes);
    Picture picture;
    const std::uint8_t kind = input.byte();
    // The low six bits choose the encoder; bits 6 and 7 ask for a larger width and height. For
    // example, 0x41 gives an indexed image whose width is 1 to 256.
    picture.encoder = static_cast<Encoder>((kind & 0x3FU) % 3);
    // Small unless the input asks for more: large images are slow to check, and a few of them
    // cover the joining of several compressed bands.
    picture.width = 1 + ((kind & 0x40U) != 0 ? std::size_t{input.byte()} : input.byte() % 64U);
    // A plate is square and reads no height byte, even when bit 7 is set. Otherwise a height byte
    // of 255 gives 1 + 255 * 16 = 4081 rows with bit 7 set, and 1 + 255 % 64 = 64 without it.
    picture.height = picture.encoder == Encoder::plate ? picture.width
                     : (kind & 0x80U) != 0             ? 1 + std::size_t{input.byte()} * 16
                                                       : 1 + input.byte() % 64U;
    // Bit 0 says whether a resolution follows, bits 1 and 2 hold the number of texts.
    const std::uint8_t extras = input.byte();
    if ((extras & 1U) != 0) {
        const std::uint32_t resolution = input.word(4);
        if (picture.encoder == Encoder::plate) {
            // Read as signed, so that negative resolutions reach the plate encoder too: 0xFFFFFFFF
            // becomes -1.
            picture.dots_per_inch = static_cast<std::int32_t>(resolution);
        } else {
            picture.per_metre = resolution;
        }
    }
    if (picture.encoder != Encoder::plate) {
        for (unsigned t = 0; t < (extras >> 1U) % 4; ++t) {
            // Lengths 0, 80 and 81 are let through on purpose to give keywords that must be
            // refused, if the input still holds enough bytes. The values 82 to 127 select the
            // settings keyword, which random bytes would hardly ever spell.
            const std::uint8_t keyword_length = input.byte() % 128;
            PngText text;
            text.keyword =
                keyword_length < 82 ? input.take(keyword_length) : std::string(PRESET_KEY);
            text.text = input.take(input.word(2) % 2048);
            text.compressed = (input.byte() & 1U) != 0;
            picture.texts.push_back(text);
        }
    }
    if (picture.encoder == Encoder::indexed) {
        const std::size_t count = 1 + std::size_t{input.byte()};
        // One colour more than the palette holds is read; the last becomes `rest`.
        for (std::size_t c = 0; c < count + 1; ++c) {
            // Braces evaluate their elements from left to right, so the bytes are read in a fixed
            // order, which function arguments would not guarantee.
            const Color color{input.byte(), input.byte(), input.byte()};
            if (c < count) {
                picture.colors.push_back(color);
            } else {
                picture.rest = color;
            }
        }
        // The three ranges keep indices within the palette, also allow the one index that stands
        // for `rest`, or allow any byte. With 3 colours they give indices up to 2, up to 3 and up
        // to 255. With 256 colours a byte cannot reach index 256, so `rest` is never used.
        const unsigned ranges[] = {static_cast<unsigned>(count), static_cast<unsigned>(count + 1),
                                   256};
        picture.index_range = ranges[input.byte() % 3];
    }
    // Must come after the other reads, as it takes whatever they left.
    picture.pattern = std::string(input.rest());
    return picture;
}

/// PNG's rule: 1 to 79 printable Latin-1 characters, no space at either end or two in a row.
bool allowed_keyword(const std::string& keyword) {
    if (keyword.size() < 1 || keyword.size() > 79) {
        return false;
    }
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        const auto byte = static_cast<unsigned char>(keyword[i]);
        // Leaves out the control characters, 127 to 159, and the no-break space, 160.
        const bool printable = (byte > 32 && byte < 127) || byte > 160;
        // "a b" passes; "a  b" fails at its second space, since the byte before it is a space as
        // well.
        const bool inner_space =
            byte == ' ' && i > 0 && i + 1 < keyword.size() && keyword[i - 1] != ' ';
        if (!printable && !inner_space) {
            return false;
        }
    }
    return true;
}

/// Why the encoder must refuse the picture, or an empty string when it must encode it.
std::string refusal_due(const Picture& picture) {
    // The first reason found is returned. Together the checks must match what the encoders refuse:
    // a missing or a surplus one makes check_picture report a fault.
    for (const PngText& text : picture.texts) {
        if (!allowed_keyword(text.keyword)) {
            return "the keyword '" + text.keyword + "'";
        }
        if (text.text.find('\0') != std::string::npos) {
            return "a zero byte in a text";
        }
    }
    // 0x7FFFFFFF itself is still allowed, and so is 0.
    if (picture.per_metre && *picture.per_metre > 0x7FFFFFFFU) {
        return "a resolution of " + std::to_string(*picture.per_metre) + " pixels per metre";
    }
    if (picture.dots_per_inch && (*picture.dots_per_inch < MIN_DOTS_PER_INCH ||
                                  *picture.dots_per_inch > MAX_DOTS_PER_INCH)) {
        return "a resolution of " + std::to_string(*picture.dots_per_inch) + " dots per inch";
    }
    if (picture.encoder == Encoder::indexed) {
        const std::size_t pixels = picture.width * picture.height;
        // One round of the pattern shows every index the image can hold, so larger images need no
        // longer scan.
        for (std::size_t i = 0; i < std::min(pixels, picture.pattern.size()); ++i) {
            // An index equal to the number of colours is valid and means `rest`: with 3 colours, 3
            // is accepted and 4 is refused.
            if (picture.pixel_byte(i) > picture.colors.size()) {
                return "an index beyond the palette";
            }
        }
    }
    return {};
}

std::string encoded(RenderContext& context, const Picture& picture) {
    const std::size_t width = picture.width;
    switch (picture.encoder) {
        case Encoder::rgb:
            // The callback fills `count` rows starting at row `first`. Its output depends only on
            // their position, and it only reads the picture, so the order in which bands are asked
            // for does not matter. At width 10, row 4 starts at byte 4 * 10 * 3 = 120.
            return encode_png(
                context, width, picture.height,
                [&picture, width](std::size_t first, std::size_t count, std::uint8_t* rgb) {
                    for (std::size_t i = 0; i < count * width * 3; ++i) {
                        rgb[i] = picture.pixel_byte(first * width * 3 + i);
                    }
                },
                picture.texts, picture.per_metre);
        case Encoder::indexed:
            return encode_indexed_png(
                context, width, picture.height, picture.colors, picture.rest,
                [&picture, width](std::size_t first, std::size_t count, std::uint8_t* indices) {
                    for (std::size_t i = 0; i < count * width; ++i) {
                        indices[i] = picture.pixel_byte(first * width + i);
                    }
                },
                picture.texts, picture.per_metre);
        case Encoder::plate: {
            SeparationMask plate{width, std::vector<std::uint8_t>(width * width)};
            for (std::size_t i = 0; i < plate.inked.size(); ++i) {
                plate.inked[i] = picture.pixel_byte(i);
            }
            return encode_plate_png(plate, picture.dots_per_inch);
        }
    }
    // Not an std::invalid_argument, so check_picture does not take it for a refusal and it
    // surfaces as a fault.
    throw std::logic_error("no such encoder");
}

/// The Latin-1 text that `utf8` spells, when it holds only characters below U+0100 and is valid.
std::optional<std::string> as_latin1(std::string_view utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            continue;
        }
        // U+0080 to U+00FF take two bytes in UTF-8, led by 0xC2 or 0xC3; other leads are overlong,
        // beyond Latin-1 or invalid. The length is tested before the trail byte is read.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 == utf8.size() ||
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0U) != 0x80) {
            return std::nullopt;
        }
        const auto trail = static_cast<unsigned char>(utf8[++i]);
        // For 0xC3 0xA9 this gives 0xC0 | 0x29 = 0xE9.
        text.push_back(static_cast<char>(((lead & 0x03U) << 6U) | (trail & 0x3FU)));
    }
    return text;
}

void check_decoded(const Picture& picture, const DecodedPng& png) {
    // Comes first because after a libpng error the other fields may be only partly filled.
    // Warnings fail here too.
    require(png.trouble.empty(), "libpng: " + png.trouble);
    require(png.width == picture.width && png.height == picture.height,
            "the file is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                " pixels, not " + std::to_string(picture.width) + " x " +
                std::to_string(picture.height));
    require(!png.interlaced && !png.transparency, "the file is interlaced or has transparency");

    std::vector<Color> palette;
    int depth = 8;
    int color_type = RGB;
    std::vector<DecodedPng::Text> texts;
    std::optional<std::uint32_t> per_metre = picture.per_metre;
    if (picture.encoder == Encoder::indexed) {
        palette = picture.colors;
        const std::size_t pixels = picture.width * picture.height;
        // `rest` is expected in the palette only when some pixel uses it, and then after the given
        // colours. As in refusal_due, one round of the pattern is enough.
        for (std::size_t i = 0; i < std::min(pixels, picture.pattern.size()); ++i) {
            if (picture.pixel_byte(i) == picture.colors.size()) {
                palette.push_back(picture.rest);
                break;
            }
        }
        // `rest` counts towards the depth: 4 colours need 2 bits, but 4 colours and a used `rest`
        // make 5 entries and need 4 bits.
        depth = palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : palette.size() <= 16 ? 4 : 8;
        color_type = INDEXED;
    } else if (picture.encoder == Encoder::plate) {
        depth = 1;
        color_type = GREY;
        // The plate encoder takes no texts from the picture, so this uncompressed one must be the
        // only text in its file.
        texts.push_back({std::string(SOFTWARE_KEY), "Tessvane " + std::string(VERSION), false});
        if (picture.dots_per_inch) {
            per_metre = static_cast<std::uint32_t>(dots_per_metre(*picture.dots_per_inch));
        }
    }
    for (const PngText& text : picture.texts) {
        texts.push_back({text.keyword, text.text, text.compressed});
    }
    require(png.bit_depth == depth && png.color_type == color_type,
            "the file has bit depth " + std::to_string(png.bit_depth) + " and colour type " +
                std::to_string(png.color_type) + ", not " + std::to_string(depth) + " and " +
                std::to_string(color_type));
    require(png.palette == palette, "the palette has " + std::to_string(png.palette.size()) +
                                        " entries or other colours than the " +
                                        std::to_string(palette.size()) + " expected");
    // Compares the order as well as the keywords, contents and compression.
    require(png.texts == texts, "the text chunks differ from those given");
    // Without a resolution, per_metre is empty, and the comparison then demands that the file has
    // no pHYs chunk.
    require(png.per_unit_x == per_metre && png.per_unit_y == per_metre &&
                (!per_metre || png.unit_is_metre),
            "the resolution differs from the one given");

    // decode_png unpacks samples to a byte each, so the count holds for every bit depth and
    // includes no row padding.
    const std::size_t samples =
        picture.width * picture.height * (picture.encoder == Encoder::rgb ? 3 : 1);
    require(png.samples.size() == samples, "the file has " + std::to_string(png.samples.size()) +
                                               " samples, not " + std::to_string(samples));
    for (std::size_t i = 0; i < samples; ++i) {
        // A plate stores ink as black (0) and paper as white (1).
        const std::uint8_t expected = picture.encoder == Encoder::plate
                                          ? static_cast<std::uint8_t>(picture.pixel_byte(i) ^ 1U)
                                          : picture.pixel_byte(i);
        // Checked before the message is made: a million samples would each make one.
        if (png.samples[i] != expected) {
            throw InputFault{"sample " + std::to_string(i) + " is " +
                             std::to_string(png.samples[i]) + " instead of " +
                             std::to_string(expected)};
        }
    }
}

/// The settings text read back from the file's chunks, as the loader reads it.
void check_settings_text(const Picture& picture, const std::string& png) {
    std::vector<std::string> settings;
    for (const PngText& text : picture.texts) {
        // Equal settings texts count once: two identical chunks must still read back, while two
        // different ones must be refused.
        if (text.keyword == PRESET_KEY &&
            std::find(settings.begin(), settings.end(), text.text) == settings.end()) {
            settings.push_back(text.text);
        }
    }
    std::string read;
    try {
        read = png_preset_text(std::string_view(png), "fuzz input");
    } catch (const PresetError& error) {
        const std::string message = error.what();
        // A failure to read is right only when there are no settings or several different ones,
        // and the message must then name the matching reason. A plate, for instance, has none.
        require(settings.size() != 1, "the settings chunk does not read back: " + message);
        const std::string reason =
            settings.empty() ? "carries no Tessvane settings" : "two different Tessvane settings";
        require(message.find(reason) != std::string::npos,
                "settings chunks read back with the wrong reason: " + message);
        return;
    }
    require(settings.size() == 1, "settings were read from a file with " +
                                      std::to_string(settings.size()) + " different ones");
    // The chunk holds Latin-1 but the text read back is UTF-8, so it is converted before
    // comparing. Text that does not convert gives nullopt, which equals no string and so fails.
    require(as_latin1(read) == settings.front(), "the settings chunk reads back as another text");
}

// Decides from the picture alone whether it must be refused, then holds the encoder to that in
// both directions: refusing a sound picture is a fault, and so is accepting a bad one. Only
// accepted pictures go on to the checks of the file.
void check_picture(std::string_view bytes) {
    const Picture picture = read_picture(bytes);
    const std::string due = refusal_due(picture);
    // Two workers, so that bands are compressed on two threads at once as they are in use.
    RenderContext context(2);
    std::string png;
    try {
        png = encoded(context, picture);
    } catch (const std::invalid_argument& error) {
        // Only std::invalid_argument counts as a refusal; other exceptions pass through to
        // fault_of and are reported as escaped.
        require(!due.empty(), std::string("the encoder refuses a sound image: ") + error.what());
        return;
    }
    require(due.empty(), "the encoder accepts " + due);
    // Photos are checked before they are decoded: every PNG this program writes must pass.
    require(png_is_sound(png), "the photo check refuses a PNG the encoder wrote");
    check_decoded(picture, decode_png(png));
    check_settings_text(picture, png);
}

}  // namespace

// Returns the fault instead of aborting, so a caller other than the fuzzer can report it and carry
// on.
std::string examine_png_encoder_input(std::string_view bytes) {
    return fault_of([bytes] { check_picture(bytes); });
}

void check_png_encoder_input(std::string_view bytes) {
    abort_on_fault("PNG encoder input", examine_png_encoder_input(bytes));
}

}  // namespace tessvane
