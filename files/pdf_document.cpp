// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_document.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "plain_text.hpp"
#include "vector_image.hpp"
#include "version.hpp"
#include "zlib_stream.hpp"

namespace tessvane {

namespace {

const std::string SOFTWARE = std::string("Tessvane ") + VERSION;
constexpr std::string_view TITLE = "Tessvane pattern";
/// The content stream's compression: small and quick enough for outlines of any size.
constexpr int CONTENT_LEVEL = 6;

/// `value` as PDF writes a real (see append_fixed): never with an exponent.
void append_real(std::string& out, double value, int decimals = -1) {
    append_fixed(out, value, decimals, "a PDF document");
}

std::string real_text(double value) {
    std::string text;
    append_real(text, value);
    return text;
}

void append_color(std::string& out, Color color, std::string_view operator_name) {
    for (const std::uint8_t channel : {color.red, color.green, color.blue}) {
        append_real(out, channel / 255.0, 4);
        out += ' ';
    }
    out += operator_name;
    out += '\n';
}

/// The outlines as one path: each a move, its line segments and a close. A hundredth of a pixel
/// is far below what the outlines' tolerance allows.
void append_path(std::string& out, const std::vector<Outline>& outlines) {
    for (const Outline& outline : outlines) {
        const char* op = " m\n";
        for (const Point point : outline) {
            append_real(out, point.x, 2);
            out += ' ';
            append_real(out, point.y, 2);
            out += op;
            op = " l\n";
        }
        out += "h\n";
    }
}

/// The page's drawing, in the pixel grid's user space (y down, as the image's rows run).
std::string content(const TracedPattern& pattern, int dots_per_inch) {
    const double points_per_pixel = 72.0 / dots_per_inch;
    std::string out = real_text(points_per_pixel) + " 0 0 -" + real_text(points_per_pixel) +
                      " 0 " + pdf_page_side(pattern.size, dots_per_inch) + " cm\n";
    if (pattern.background && !pattern.palette.empty()) {
        append_color(out, pattern.palette[0], "rg");
        // A pixel beyond the image on each side, so that no rounding of a renderer leaves the
        // page's edge uncovered.
        out += "-1 -1 " + std::to_string(pattern.size + 2) + " " +
               std::to_string(pattern.size + 2) + " re f\n";
    }
    if (pattern.spread > 0.0) {
        // A round-joined stroke of twice the spread, centred on the outline, grows the region by
        // the spread all round.
        append_real(out, 2.0 * pattern.spread, 4);
        out += " w 1 j 1 J\n";
    }
    for (std::size_t k = 1; k < pattern.palette.size() && k <= pattern.regions.size(); ++k) {
        const std::vector<Outline>& region = pattern.regions[k - 1];
        if (region.empty()) {
            continue;
        }
        append_color(out, pattern.palette[k], "rg");
        if (pattern.spread > 0.0) {
            append_color(out, pattern.palette[k], "RG");
        }
        append_path(out, region);
        // Non-zero fill, and the stroke over it when the region is spread.
        out += pattern.spread > 0.0 ? "B\n" : "f\n";
    }
    return out;
}

/// `text` as XML character data.
std::string xml_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

/// The XMP packet: the title and creator tool, and the preset text as dc:description, the
/// standard counterpart of the information dictionary's Subject (which has no entry of our own
/// to offer).
std::string xmp_packet(const ImageNotes& notes) {
    const auto alternative = [](std::string_view element, std::string_view text) {
        return "   <dc:" + std::string(element) +
               "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escaped(text) +
               "</rdf:li></rdf:Alt></dc:" + std::string(element) + ">\n";
    };
    std::string xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "   <xmp:CreatorTool>" +
        xml_escaped(SOFTWARE) + "</xmp:CreatorTool>\n" + alternative("title", TITLE);
    if (notes.preset) {
        xmp += alternative("description", *notes.preset);
    }
    xmp +=
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    return xmp;
}

/// `text` as a PDF literal string.
std::string literal_string(std::string_view text) {
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + ")";
}

/// A PDF file being written: objects numbered from 1 in the order they are added, then the
/// cross-reference table that gives each one's offset.
class PdfFile {
public:
    PdfFile() {
        // The comment of high bytes tells transfer programs the file is binary.
        bytes_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    }

    std::size_t add(std::string_view body) {
        offsets_.push_back(bytes_.size());
        const std::size_t number = offsets_.size();
        bytes_ += std::to_string(number) + " 0 obj\n";
        bytes_ += body;
        bytes_ += "\nendobj\n";
        return number;
    }

    std::size_t add_stream(std::string dictionary, std::string_view data) {
        dictionary += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        dictionary += data;
        dictionary += "\nendstream";
        return add(dictionary);
    }

    std::string finished(std::size_t root, std::size_t info) && {
        const std::size_t xref = bytes_.size();
        bytes_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
        for (const std::size_t offset : offsets_) {
            std::string number = std::to_string(offset);
            bytes_ += std::string(10 - std::min<std::size_t>(10, number.size()), '0') + number +
                      " 00000 n \n";
        }
        bytes_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
                  reference(root) + " /Info " + reference(info) + " >>\nstartxref\n" +
                  std::to_string(xref) + "\n%%EOF\n";
        return std::move(bytes_);
    }

    static std::string reference(std::size_t number) { return std::to_string(number) + " 0 R"; }

private:
    std::string bytes_;
    std::vector<std::size_t> offsets_;
};

}  // namespace

std::string pdf_page_side(std::size_t pixels, int dots_per_inch) {
    return real_text(static_cast<double>(pixels) * 72.0 / dots_per_inch);
}

std::string pdf_document(const TracedPattern& pattern, const ImageNotes& notes) {
    check_image_notes(notes);
    const int dots_per_inch = notes.dots_per_inch.value_or(DEFAULT_PDF_DOTS_PER_INCH);
    const std::string side = pdf_page_side(pattern.size, dots_per_inch);

    const std::string drawing = content(pattern, dots_per_inch);
    const DeflatedPiece piece = deflate_piece(
        std::span(reinterpret_cast<const std::uint8_t*>(drawing.data()), drawing.size()), true,
        CONTENT_LEVEL);
    const std::string compressed = zlib_stream(std::span(&piece, 1));

    // Objects in the order they are numbered: 1 catalog, 2 pages, 3 page, 4 content,
    // 5 metadata, 6 information.
    PdfFile pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side +
            "] /Resources << >> /Contents 4 0 R >>");
    pdf.add_stream("<< /Filter /FlateDecode", compressed);
    pdf.add_stream("<< /Type /Metadata /Subtype /XML", xmp_packet(notes));
    const std::size_t info = pdf.add("<< /Title " + literal_string(TITLE) + " /Creator " +
                                     literal_string(SOFTWARE) + " /Producer " +
                                     literal_string(SOFTWARE) + " >>");
    return std::move(pdf).finished(1, info);
}

}  // namespace tessvane
