// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_file.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "png_settings.hpp"
#include "preset_file.hpp"
#include "qt_parts.hpp"
#include "version.hpp"

namespace tessvane {

namespace {

// Turns square images into image file bytes and writes them to disk. The extension chooses the
// route: PNG goes to the program's own encoder, which is handed the paint callbacks, while other
// formats are painted whole into memory and passed to the Qt parts. The write_image overloads lead
// to the one that takes a context, which encodes through encode_image before it writes.
// painted_image wraps a banded field as such an image, and image_preset reads back the settings
// that encoded_png stores as text.
std::string ascii_lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A separator is added only once `text` has content, so "jpg" and "png" give "jpg, png" and an
// empty list gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

constexpr double METERS_PER_INCH = 0.0254;

/// The formats write_vector_image writes, for the messages that list the raster formats.
constexpr const char* VECTOR_FORMATS_NOTE = "; and svg, pdf as traced outlines";

}  // namespace

std::string image_format_for(const std::filesystem::path& path) {
    const std::string dotted = path.extension().string();  // "" for "name" and ".hidden"
    // The empty case is kept apart because substr(1) on an empty string throws std::out_of_range.
    // "a.PNG" gives "png"; "a." gives "", and so counts as having no extension.
    const std::string format = ascii_lowercase(dotted.empty() ? dotted : dotted.substr(1));
    // Our own encoder writes PNG: the formats Qt offers are not asked for, so a PNG job never
    // loads Qt.
    if (format == "png") {
        return format;
    }
    const std::vector<std::string> formats = writable_image_extensions();
    if (format.empty()) {
        throw ImageFormatError("cannot write '" + path.string() +
                               "': the name has no extension to choose an image format by "
                               "(supported: " +
                               joined(formats) + VECTOR_FORMATS_NOTE + ")");
    }
    // The binary search relies on the sorted order that writable_image_extensions promises. The
    // qt_parts call below is made only for its exception when the parts cannot be had, so its
    // result is dropped.
    if (!std::binary_search(formats.begin(), formats.end(), format)) {
        // Without its Qt parts the program cannot tell which formats Qt would have written.
        qt_parts("writing '" + path.string() + "'");
        throw ImageFormatError("cannot write '" + path.string() + "': the extension '" + dotted +
                               "' names no supported image format (supported: " + joined(formats) +
                               VECTOR_FORMATS_NOTE + ")");
    }
    return format;
}

std::vector<std::string> writable_image_extensions() {
    const QtParts* parts = available_qt_parts();
    return parts != nullptr ? parts->writable_image_extensions() : std::vector<std::string>{"png"};
}

int dots_per_metre(int dots_per_inch) {
    // 300 dots per inch is 11811.02 per metre and gives 11811; 72 is 2834.65 and gives 2835.
    // MAX_DOTS_PER_INCH gives 3937008, well within an int.
    return static_cast<int>(std::lround(dots_per_inch / METERS_PER_INCH));
}

namespace {

/// PNG goes through our own encoder, which is several times faster than Qt's on these images and
/// paints the rows as it compresses them.
std::string encoded_png(RenderContext& context, const PaintedImage& image,
                        const ImageNotes& notes) {
    std::vector<PngText> texts{
        {std::string(SOFTWARE_KEY), std::string("Tessvane ") + VERSION, false}};
    if (notes.preset) {
        texts.push_back({std::string(PRESET_KEY), *notes.preset, true});
    }
    std::optional<std::uint32_t> per_metre;
    if (notes.dots_per_inch) {
        // The cast to unsigned loses nothing: encode_image has run check_image_notes by now, so
        // the value is positive.
        per_metre = static_cast<std::uint32_t>(dots_per_metre(*notes.dots_per_inch));
    }
    // Indexed colour needs both the palette and the index painter; an image that lacks either is
    // written as RGB from `paint`.
    if (!image.colors.empty() && image.paint_indices) {
        return encode_indexed_png(context, image.size, image.size, image.colors, Color{},
                                  image.paint_indices, texts, per_metre);
    }
    return encode_png(context, image.size, image.size, image.paint, texts, per_metre);
}

}  // namespace

void check_image_notes(const ImageNotes& notes) {
    if (notes.dots_per_inch &&
        (*notes.dots_per_inch < MIN_DOTS_PER_INCH || *notes.dots_per_inch > MAX_DOTS_PER_INCH)) {
        throw std::invalid_argument("the resolution must be between " +
                                    std::to_string(MIN_DOTS_PER_INCH) + " and " +
                                    std::to_string(MAX_DOTS_PER_INCH) + " dots per inch, got " +
                                    std::to_string(*notes.dots_per_inch));
    }
}

void write_image(const std::filesystem::path& path, const Image& image, const ImageNotes& notes) {
    // The row painter below copies without a bounds check, so the buffer must hold three bytes for
    // each pixel: 12 for a side of 2.
    if (image.rgb.size() != image.size * image.size * 3) {
        throw std::invalid_argument("write_image: the pixel buffer does not match the image size");
    }
    const std::size_t stride = image.size * 3;
    // The painter refers to `image` instead of copying it, which holds because the write ends
    // before this call returns. The empty palette and index painter select RGB.
    write_image(
        path,
        PaintedImage{image.size,
                     [&image, stride](std::size_t first, std::size_t count, std::uint8_t* rgb) {
                         // With a side of 4 the stride is 12, so row 2 starts at byte 24.
                         const auto* from = image.rgb.data() + first * stride;
                         std::copy(from, from + count * stride, rgb);
                     },
                     {},
                     {}},
        notes);
}

std::string encode_image(const std::filesystem::path& path, const PaintedImage& image,
                         const ImageNotes& notes) {
    RenderContext context;
    return encode_image(context, path, image, notes);
}

std::string encode_image(RenderContext& context, const std::filesystem::path& path,
                         const PaintedImage& image, const ImageNotes& notes) {
    const std::string format = image_format_for(path);
    // The bound keeps a row's size * 3 bytes within an int, and with it the side that the Qt
    // encoder casts to int.
    if (image.size == 0 || image.size > INT_MAX / 3) {
        throw FileError("cannot write '" + path.string() + "': an image needs 1 to " +
                        std::to_string(INT_MAX / 3) + " pixels a side, this one has " +
                        std::to_string(image.size));
    }
    check_image_notes(notes);
    if (format == "png") {
        return encoded_png(context, image, notes);
    }
    Image whole(image.size);
    // One call paints all the rows, since the Qt encoder takes a finished picture; this route
    // needs memory for every pixel at once.
    image.paint(0, image.size, whole.rgb.data());
    return qt_parts("writing '" + path.string() + "'").encoded_image(whole, format, notes, path);
}

void write_image(const std::filesystem::path& path, const PaintedImage& image,
                 const ImageNotes& notes) {
    RenderContext context;
    write_image(context, path, image, notes);
}

void write_image(RenderContext& context, const std::filesystem::path& path,
                 const PaintedImage& image, const ImageNotes& notes) {
    // Encoding into memory first means an encoder failure never touches the file system; the
    // bytes then go through the same atomic write as presets.
    write_file_atomically(path, encode_image(context, path, image, notes));
}

PaintedImage painted_image(const BandedField& banded) {
    const std::size_t size = banded.field.size;
    // `banded` is captured by reference, so the returned painters are valid only as long as it is.
    // The span covers just the rows asked for: 2 rows of a side of 100 are 600 bytes.
    const auto paint = [&banded, size](std::size_t first, std::size_t count, std::uint8_t* rgb) {
        paint_rows(banded.field, banded.edges, banded.palette, first, count,
                   std::span(rgb, count * size * 3));
    };
    // A byte an index holds 256 values, one of which marks the pixels without a band: 256
    // colours are written as RGB.
    if (banded.palette.size() > MAX_INDEXED_COLORS) {
        return {size, paint, {}, {}};
    }
    // With 255 colours the indices run from 0 to 254 and 255 is left for pixels without a band. An
    // empty palette also gets here, but encoded_png then falls back to RGB.
    return {size, paint, banded.palette,
            [&banded, size](std::size_t first, std::size_t count, std::uint8_t* indices) {
                band_index_rows(banded.field, banded.edges, first, count,
                                std::span(indices, count * size));
            }};
}

PatternSettings image_preset(std::string_view png, std::string_view source) {
    return parse_preset(png_preset_text(png, source), source);
}

}  // namespace tessvane
