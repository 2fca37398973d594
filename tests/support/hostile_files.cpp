// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_files.hpp"

#include <libdeflate.h>

#include <QImage>
#include <QString>
#include <fstream>
#include <stdexcept>

#include "image_file.hpp"
#include "preset_text.hpp"

namespace tessvane::testing {

namespace {

// Writes image files whose settings are damaged, doubled, too large or absent, each paired with
// words from the message it should bring. PNGs are put together chunk by chunk: preset_chunk makes
// the settings data, append_chunk adds length and checksum, and png_with_chunks frames the whole.
// A fault put into the data before framing therefore gets a matching chunk checksum, while one
// made afterwards breaks it; write_hostile_files uses both ways to reach different errors.
void append_big_endian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
}

void append_chunk(std::string& png, const std::string& type, const std::string& data) {
    // In a PNG chunk the length counts the data alone, while the CRC covers type and data but not
    // the length.
    append_big_endian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    png += typed;
    append_big_endian(png, libdeflate_crc32(0, typed.data(), typed.size()));
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const SettingValues WOODLAND{"Woodland", 4242, 4, 7.5, 0.3, 3, {}, {}};

std::string preset_chunk(const std::string& text, bool compressed) {
    std::string data = std::string(PRESET_KEY) + '\0';
    if (!compressed) {
        return data + text;
    }
    // The second zero byte belongs to zTXt alone: it names the compression method, and the zlib
    // stream follows it.
    return data + '\0' + zlib_compressed(text);
}

}  // namespace

std::string zlib_compressed(const std::string& text) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    // Room for the worst case, so the compression cannot run out of space; the string is then cut
    // to the bytes really written.
    std::string out(libdeflate_zlib_compress_bound(compressor, text.size()), '\0');
    out.resize(
        libdeflate_zlib_compress(compressor, text.data(), text.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

std::string png_with_chunks(std::uint32_t width, std::uint32_t height,
                            const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string png(PNG_SIGNATURE);
    std::string header;
    append_big_endian(header, width);
    append_big_endian(header, height);
    // The length is given because the literal holds zero bytes, at the first of which a plain C
    // string would end.
    header.append("\x08\x02\x00\x00\x00", 5);
    append_chunk(png, "IHDR", header);
    bool pixels = false;
    for (const auto& [type, data] : chunks) {
        append_chunk(png, type, data);
        pixels = pixels || type == "IDAT";
    }
    if (!pixels) {
        // Gives the file the pixel chunk a PNG must have, though its stream unpacks to nothing. A
        // caller that passes its own IDAT does not get this one.
        append_chunk(png, "IDAT", zlib_compressed(""));
    }
    append_chunk(png, "IEND", "");
    return png;
}

std::vector<HostileFile> write_hostile_files(const std::filesystem::path& folder) {
    const std::string preset = preset_text(WOODLAND);
    std::vector<HostileFile> files;

    // The byte changed below is found by counting: 33 for the signature (8) and the IHDR chunk
    // (25), 8 for the settings chunk's length and type, then the key, its zero byte, the method
    // byte and the two bytes of the zlib header. This holds only while the settings chunk comes
    // straight after IHDR.
    std::string damaged = png_with_chunks(64, 64, {{"zTXt", preset_chunk(preset, true)}});
    // A byte of the settings chunk's compressed text: its checksum no longer matches.
    damaged[33 + 8 + PRESET_KEY.size() + 4] ^= 0x01;
    write(folder / "damaged-settings.png", damaged);
    files.push_back({"damaged-settings.png", "its Tessvane settings are damaged (the checksum"});

    // Changed before png_with_chunks adds the CRC, so the chunk's checksum matches and only the
    // stream's own one fails.
    std::string bad_stream = preset_chunk(preset, true);
    bad_stream.back() ^= 0x01;  // the stream's Adler-32
    write(folder / "bad-stream.png", png_with_chunks(64, 64, {{"zTXt", bad_stream}}));
    files.push_back({"bad-stream.png", "its Tessvane settings are damaged (their compressed text"});

    // 17 MiB of spaces after a preset compress to a few kilobytes.
    write(folder / "oversized-settings.png",
          png_with_chunks(64, 64,
                          {{"zTXt", preset_chunk(preset + std::string(17 << 20, ' '), true)}}));
    files.push_back({"oversized-settings.png", "its Tessvane settings are larger than 16.0 MiB"});

    // The two chunks must differ in content to conflict, so the second preset has seed 7 in place
    // of 4242.
    SettingValues other = WOODLAND;
    other.seed = 7;
    write(folder / "two-settings.png",
          png_with_chunks(64, 64,
                          {{"tEXt", preset_chunk(preset, false)},
                           {"zTXt", preset_chunk(preset_text(other), true)}}));
    files.push_back({"two-settings.png", "it holds two different Tessvane settings"});

    const std::string whole = png_with_chunks(64, 64, {{"zTXt", preset_chunk(preset, true)}});
    // 45 bytes are the 33 up to the end of IHDR and 12 of the settings chunk: its length, its type
    // and 4 bytes of data. The cut thus falls inside that chunk's data.
    write(folder / "cut-short.png", whole.substr(0, 45));
    files.push_back({"cut-short.png", "as a PNG image: it is cut short", false});

    write(folder / "no-settings.png", png_with_chunks(64, 64, {}));
    files.push_back({"no-settings.png", "the image carries no Tessvane settings"});

    // A 4,000-character entity used 1,000 times: the document is refused before any is expanded.
    std::string svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY big \"" +
                      std::string(4000, 'x') +
                      "\">]>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><metadata><tessvane:preset "
                      "xmlns:tessvane=\"https://tessvane.github.io/xmlns/preset\">";
    // Expanded, the references would make 4,000,000 characters out of a file of about 9 KB.
    for (int i = 0; i < 1000; ++i) {
        svg += "&big;";
    }
    svg += "</tessvane:preset></metadata></svg>\n";
    write(folder / "entities.svg", svg);
    files.push_back({"entities.svg", "it declares XML entities of its own"});

    // A JPEG as this program exports it, and a PDF's first bytes.
    QImage picture(16, 16, QImage::Format_RGB888);
    picture.fill(Qt::darkGreen);
    // Fails, for instance, where Qt has no JPEG plugin; the exception shows that as a problem of
    // the setup and not of the code under test.
    if (!picture.save(QString::fromStdString((folder / "export.jpg").string()), "jpg")) {
        throw std::runtime_error("cannot write a JPEG for the tests");
    }
    files.push_back({"export.jpg", "it is a JPEG image without Tessvane settings"});
    write(folder / "export.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");
    files.push_back({"export.pdf", "it is a PDF; its settings are in its XMP description"});
    return files;
}

}  // namespace tessvane::testing
