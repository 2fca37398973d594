// SPDX-License-Identifier: GPL-3.0-or-later
// The SVG work that Qt does, and reading settings back from SVG and PDF (see qt_parts.hpp).
#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <optional>
#include <stdexcept>

#include "file_error.hpp"
#include "input_file.hpp"
#include "linked_qt_parts.hpp"
#include "plain_text.hpp"
#include "preset_file.hpp"
#include "quiet_qt_messages.hpp"
#include "settings_file.hpp"
#include "vector_image.hpp"
#include "version.hpp"

namespace tessvane {

namespace {

// Turns a traced pattern into SVG text with Qt's XML writer, and gets preset text back out of SVG
// and PDF bytes with its XML reader. Both readers walk the tokens once, take the text of one
// element, hold it to MAX_PRESET_FILE_BYTES and pass it to parse_preset. For SVG that element is
// found by namespace and name inside the metadata; for PDF the XMP packet is first cut out of the
// raw bytes.
constexpr double MILLIMETRES_PER_INCH = 25.4;
constexpr std::string_view XMP_DC_NAMESPACE = "http://purl.org/dc/elements/1.1/";
const std::string SOFTWARE = std::string("Tessvane ") + VERSION;

QString text_of(std::string_view text) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// `value` with at most `decimals` decimals, without trailing zeros: "12.5", "3", "0.25".
void append_number(std::string& out, double value, int decimals) {
    append_fixed(out, value, decimals, "vector art");
}

std::string number_text(double value, int decimals) {
    std::string text;
    append_number(text, value, decimals);
    return text;
}

/// Path data: "M x y x y ... Z" per outline (the pairs after M are implicit line-tos). A
/// hundredth of a pixel is far below what the outlines' tolerance allows.
std::string path_data(const std::vector<Outline>& outlines) {
    std::string d;
    for (const Outline& outline : outlines) {
        // Holds M until the first point of the outline has used it, then 0, so that later points
        // get a blank instead. The points (0, 0), (4, 0) and (4, 2.5) give "M0 0 4 0 4 2.5Z".
        char command = 'M';
        for (const Point point : outline) {
            if (command != 0) {
                d += command;
                command = 0;
            } else {
                d += ' ';
            }
            append_number(d, point.x, 2);
            d += ' ';
            append_number(d, point.y, 2);
        }
        d += 'Z';
    }
    return d;
}

QString color_text(Color color) { return text_of(hex_color(color)); }

}  // namespace

std::string LinkedQtParts::svg_document(const TracedPattern& pattern,
                                        const ImageNotes& notes) const {
    check_image_notes(notes);
    const std::string size = std::to_string(pattern.size);
    std::string width = size;
    if (notes.dots_per_inch) {
        // Only the outer size turns into millimetres; the viewBox stays in pixels, so the
        // coordinates need no scaling. 600 pixels at 300 dots per inch give 600 / 300 * 25.4,
        // written "50.8mm".
        width = number_text(
                    static_cast<double>(pattern.size) / *notes.dots_per_inch * MILLIMETRES_PER_INCH,
                    4) +
                "mm";
    }

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    // Declared before the start tag, the namespace lands on the svg element that comes next, and
    // the elements written below by plain name inherit it.
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeAttribute(QStringLiteral("width"), text_of(width));
    xml.writeAttribute(QStringLiteral("height"), text_of(width));
    xml.writeAttribute(QStringLiteral("viewBox"), text_of("0 0 " + size + " " + size));
    xml.writeTextElement(QStringLiteral("desc"), text_of(SOFTWARE));
    if (notes.preset) {
        xml.writeStartElement(QStringLiteral("metadata"));
        // Binds the prefix on the open metadata element, so the settings element inside is written
        // with it. svg_preset looks for the namespace, not the prefix.
        xml.writeNamespace(text_of(SVG_PRESET_NAMESPACE), QStringLiteral("tessvane"));
        xml.writeTextElement(text_of(SVG_PRESET_NAMESPACE), text_of(SVG_PRESET_ELEMENT),
                             text_of(*notes.preset));
        xml.writeEndElement();
    }
    if (pattern.background && !pattern.palette.empty()) {
        // Without x and y the rect starts at 0 0 and so covers the viewBox. It comes first because
        // SVG paints in document order, each path over what precedes it.
        xml.writeEmptyElement(QStringLiteral("rect"));
        xml.writeAttribute(QStringLiteral("width"), text_of(size));
        xml.writeAttribute(QStringLiteral("height"), text_of(size));
        xml.writeAttribute(QStringLiteral("fill"), color_text(pattern.palette[0]));
    }
    // Colour 0 belongs to the background, so region k - 1 takes colour k: with three colours,
    // regions 0 and 1 get colours 1 and 2. The loop ends at the shorter of the two lists.
    for (std::size_t k = 1; k < pattern.palette.size() && k <= pattern.regions.size(); ++k) {
        const std::vector<Outline>& region = pattern.regions[k - 1];
        if (region.empty()) {
            continue;
        }
        xml.writeEmptyElement(QStringLiteral("path"));
        xml.writeAttribute(QStringLiteral("fill"), color_text(pattern.palette[k]));
        if (pattern.spread > 0.0) {
            // A round-joined stroke of twice the spread, centred on the outline, grows the region
            // by the spread all round.
            xml.writeAttribute(QStringLiteral("stroke"), color_text(pattern.palette[k]));
            xml.writeAttribute(QStringLiteral("stroke-width"),
                               text_of(number_text(2.0 * pattern.spread, 4)));
            xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
        }
        xml.writeAttribute(QStringLiteral("d"), QString::fromLatin1(path_data(region)));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes.toStdString();
}

PatternSettings LinkedQtParts::svg_preset(std::string_view svg, std::string_view source) const {
    const QuietQtMessages quiet;
    // fromRawData does not copy, so the bytes behind `svg` must stay in place for as long as the
    // reader is used.
    QXmlStreamReader xml(QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size())));
    const QString preset_namespace = text_of(SVG_PRESET_NAMESPACE);
    const QString preset_element = text_of(SVG_PRESET_ELEMENT);
    const auto refuse = [source](const std::string& reason) {
        throw PresetError("cannot load settings from '" + std::string(source) + "': " + reason);
    };
    // A depth and not a flag, so that the end of a nested metadata element does not close the
    // outer one.
    int metadata_depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // The reader expands entities declared in the document wherever they are used: a few
        // kilobytes of them can stand for gigabytes of text. Tessvane never writes any, so none
        // is expanded: the document is refused before its content is read.
        if (xml.isDTD() && !xml.entityDeclarations().isEmpty()) {
            refuse(
                "it declares XML entities of its own, which Tessvane's images never do, so it "
                "is not read further");
        }
        if (xml.isStartElement()) {
            if (xml.name() == QStringLiteral("metadata")) {
                ++metadata_depth;
            } else if (metadata_depth > 0 && xml.namespaceUri() == preset_namespace &&
                       xml.name() == preset_element) {
                // Gathered a piece at a time and bounded as a preset file is, counted in UTF-8.
                std::string text;
                // Child elements are refused, so the first end tag met is that of the settings
                // element itself. Tokens other than characters, such as comments, add nothing to
                // the text.
                while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::EndElement) {
                    if (xml.isStartElement()) {
                        refuse("its Tessvane settings element holds other elements");
                    }
                    if (xml.isCharacters()) {
                        text += xml.text().toUtf8().toStdString();
                        if (text.size() > MAX_PRESET_FILE_BYTES) {
                            refuse("its Tessvane settings are larger than " +
                                   size_text(MAX_PRESET_FILE_BYTES) +
                                   ", more than any preset holds");
                        }
                    }
                }
                // Text cut short by an XML error is not parsed: the error also ends the outer
                // loop, and the check after it reports the position.
                if (!xml.hasError()) {
                    return parse_preset(text, source);
                }
            }
        } else if (xml.isEndElement() && xml.name() == QStringLiteral("metadata")) {
            --metadata_depth;
        }
    }
    // The loop ends on an error as well as at the end of the document, so broken XML is told apart
    // here from an image without settings.
    if (xml.hasError()) {
        throw FileError("cannot read '" + std::string(source) +
                        "' as an SVG image: it is not well-formed XML at line " +
                        std::to_string(xml.lineNumber()) + ", column " +
                        std::to_string(xml.columnNumber()));
    }
    throw PresetError("cannot load settings from '" + std::string(source) +
                      "': the image carries no Tessvane settings (only SVG images exported by "
                      "Tessvane do)");
}

constexpr const char* NO_PDF_SETTINGS =
    "it is a PDF; its settings are in its XMP description, and it has none: only PDF documents "
    "exported by Tessvane carry them";

PatternSettings LinkedQtParts::pdf_preset(std::string_view pdf, std::string_view source) const {
    const QuietQtMessages quiet;
    const auto refuse = [source](const std::string& reason) {
        throw PresetError("cannot load settings from '" + std::string(source) + "': " + reason);
    };
    // pdf_document writes its XMP packet as an uncompressed stream, so it is found as text.
    constexpr std::string_view PACKET_START = "<x:xmpmeta";
    constexpr std::string_view PACKET_END = "</x:xmpmeta>";
    const std::size_t start = pdf.find(PACKET_START);
    // A missing start is carried over as npos, so the one check below covers both a missing start
    // and a missing end.
    const std::size_t end = start == std::string_view::npos ? start : pdf.find(PACKET_END, start);
    if (end == std::string_view::npos) {
        refuse(NO_PDF_SETTINGS);
    }
    // The end tag is included, which makes the packet a complete XML document by itself. With the
    // start at 100 and the end tag, 12 bytes long, at 400, the length is 400 + 12 - 100 = 312.
    const std::string_view packet = pdf.substr(start, end + PACKET_END.size() - start);
    QXmlStreamReader xml(
        QByteArray::fromRawData(packet.data(), static_cast<qsizetype>(packet.size())));
    const QString dc = text_of(XMP_DC_NAMESPACE);
    // Stays empty until an item is found, which keeps an absent description apart from one whose
    // text is empty.
    std::optional<std::string> preset;
    bool in_description = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Stricter than svg_preset, which refuses a document type only when it declares entities.
        if (xml.isDTD()) {
            refuse("its XMP metadata holds a document type, which Tessvane's never does");
        }
        if (xml.isStartElement() && xml.namespaceUri() == dc &&
            xml.name() == QStringLiteral("description")) {
            in_description = true;
        } else if (xml.isEndElement() && xml.namespaceUri() == dc &&
                   xml.name() == QStringLiteral("description")) {
            in_description = false;
        } else if (xml.isStartElement() && in_description && !preset &&
                   xml.name() == QStringLiteral("li")) {
            // The first li inside the description wins; later ones are passed over.
            // readElementText raises a reader error if the item holds child elements, and that
            // ends the loop and is refused below.
            preset = xml.readElementText().toUtf8().toStdString();
        }
    }
    // Checked before the missing preset, or a damaged packet would be reported as one without
    // settings.
    if (xml.hasError()) {
        refuse("its XMP metadata is not well-formed XML");
    }
    if (!preset) {
        refuse(NO_PDF_SETTINGS);
    }
    // The size is counted in UTF-8 bytes, as in svg_preset, and checked before the text is parsed.
    if (preset->size() > MAX_PRESET_FILE_BYTES) {
        refuse("its Tessvane settings are larger than " + size_text(MAX_PRESET_FILE_BYTES) +
               ", more than any preset holds");
    }
    return parse_preset(*preset, source);
}

}  // namespace tessvane
