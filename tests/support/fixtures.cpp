// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixtures.hpp"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "atomic_file.hpp"
#include "file_error.hpp"

namespace tessvane::testing {

// Helpers shared by the tests. Fixtures are found by data_path, read whole by read_file and turned
// into JSON, numbers, settings or palettes; images are loaded through Qt, and vector files are
// first made into PNGs by external programs. The geometry helpers work out distances and winding
// numbers straight from the outlines' edges. TemporaryFolder and FileSizeLimit change the
// surroundings of a test and undo that in their destructors, so they must outlive the work that
// relies on them.
std::filesystem::path data_path(const std::string& name) {
    return std::filesystem::path(TESSVANE_TEST_DATA_DIR) / name;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    std::ostringstream content;
    // For an empty file this inserts nothing and sets the failbit of `content`, but str() still
    // gives the empty string.
    content << in.rdbuf();
    return content.str();
}

SettingValues million_character_template() {
    // Two literals, because a hex escape takes every hex digit that follows: in one literal the
    // "a" of "an" would become part of \xA9. The piece is 10 characters in 14 bytes.
    const std::string piece =
        "Oc\xC3\xA9"
        "an \"&\\\xF0\x9F\x8C\x8A";
    std::string name;
    name.reserve(piece.size() * 100'000);
    for (int i = 0; i < 100'000; ++i) {
        name += piece;
    }
    return {name, 731, 3, 6.0, 0.2, 3};
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // The cast to an unsigned byte comes first: where char is signed, 0x89 would otherwise
        // widen to 0xFFFFFF89 and overwrite the bytes already gathered. The bytes 00 00 01 02 give
        // 258. The caller must make sure that four bytes follow `at`, as the index is not checked.
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + k]);
    }
    return value;
}

nlohmann::json load_json(const std::string& name) {
    return nlohmann::json::parse(read_file(data_path(name)));
}

std::vector<double> load_reals(const std::string& name) {
    const std::string bytes = read_file(data_path(name));
    // Bytes after the last whole number are left out: 20 bytes give two values. The bytes are
    // copied as they are, so the machine must share the fixture's byte order.
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

namespace {

/// `path` in single quotes for the shell (the tests' temporary paths hold no quote).
std::string shell_quoted(const std::filesystem::path& path) {
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

}  // namespace

QImage rasterised(const std::filesystem::path& file, std::size_t size, Rasteriser rasteriser) {
    // Has to live until the PNG is loaded below. The returned image holds its own pixels, so the
    // folder can go on return.
    const TemporaryFolder folder;
    const std::filesystem::path out = folder / "raster";
    const std::string side = std::to_string(size);
    const std::string scale = " -scale-to-x " + side + " -scale-to-y " + side;
    std::string command;
    // All three commands must end up writing raster.png: rsvg-convert is given the full name,
    // while the poppler tools add ".png" themselves and, with -singlefile, no page number.
    switch (rasteriser) {
        case Rasteriser::rsvg:
            command = "rsvg-convert -w " + side + " -h " + side + " -o " +
                      shell_quoted(out.string() + ".png") + " " + shell_quoted(file);
            break;
        case Rasteriser::pdftocairo:
            command = "pdftocairo -png -transp -singlefile" + scale + " " + shell_quoted(file) +
                      " " + shell_quoted(out);
            break;
        case Rasteriser::pdftoppm:
            command = "pdftoppm -png -singlefile" + scale + " " + shell_quoted(file) + " " +
                      shell_quoted(out);
            break;
    }
    // Also not 0 when the program is not installed, as the shell then reports a failure.
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    const QImage raster(QString::fromStdString(out.string() + ".png"));
    if (raster.isNull()) {
        throw std::runtime_error("no raster from: " + command);
    }
    return raster.convertToFormat(QImage::Format_ARGB32);
}

Color nearest_color(const Palette& palette, QRgb pixel) {
    Color best;
    // Above any possible distance, which is at most 3 * 255 * 255 = 195075, so the first colour is
    // always taken. An empty palette gives a default Color.
    int best_distance = 1 << 30;
    for (const Color color : palette) {
        const int r = qRed(pixel) - color.red;
        const int g = qGreen(pixel) - color.green;
        const int b = qBlue(pixel) - color.blue;
        const int distance = r * r + g * g + b * b;
        if (distance < best_distance) {
            best_distance = distance;
            best = color;
        }
    }
    return best;
}

Image load_png(const std::filesystem::path& path) {
    QImage loaded(QString::fromStdString(path.string()));
    if (loaded.isNull()) {
        throw std::runtime_error("cannot read image " + path.string());
    }
    // Image has a single size for both sides, so it cannot hold anything but a square.
    if (loaded.width() != loaded.height()) {
        throw std::runtime_error("image is not square: " + path.string());
    }
    const QImage rgb = loaded.convertToFormat(QImage::Format_RGB888);
    Image image(static_cast<std::size_t>(rgb.width()));
    const std::size_t row_bytes = image.size * 3;
    for (std::size_t r = 0; r < image.size; ++r) {
        // Copied row by row because QImage pads each line to a multiple of four bytes: 5 pixels
        // take 15 bytes in a line of 16, and one copy of the whole would carry the padding along.
        const uchar* line = rgb.constScanLine(static_cast<int>(r));
        std::copy(line, line + row_bytes,
                  image.rgb.begin() + static_cast<std::ptrdiff_t>(r * row_bytes));
    }
    return image;
}

std::string rgb_sha256(const Image& image) {
    const QByteArray bytes(reinterpret_cast<const char*>(image.rgb.data()),
                           static_cast<qsizetype>(image.rgb.size()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

PatternSettings settings_from_json(const nlohmann::json& settings) {
    const auto text = [&](const char* key) {
        const auto& value = settings.at(key);
        // dump() would put quotes around a string, so strings are taken as they are; a number such
        // as 7.5 becomes the text "7.5".
        return value.is_string() ? value.get<std::string>() : value.dump();
    };
    PatternSettings result;
    result.template_name = text("template");
    result.seed = text("seed");
    result.layers = text("layers");
    result.scale = text("scale");
    result.angular_strength = text("angular_strength");
    result.color_count = text("color_count");
    return result;
}

Palette palette_from_json(const nlohmann::json& colors) {
    Palette palette;
    for (const auto& c : colors) {
        palette.push_back({c.at(0).get<std::uint8_t>(), c.at(1).get<std::uint8_t>(),
                           c.at(2).get<std::uint8_t>()});
    }
    return palette;
}

TemporaryFolder::TemporaryFolder() {
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("tessvane-test-" + std::to_string(entropy()));
        // True only when this call made the folder. If the name is taken, another number is tried,
        // so the destructor never deletes a folder that was there before.
        if (std::filesystem::create_directory(path_)) {
            return;
        }
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a file that cannot be removed; an
    // exception leaving a destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Asked first, because the questions below follow links: a link to a file would be listed
        // with that file's content. Only regular files are read, as opening a pipe without a
        // writer would block.
        if (entry.is_symlink()) {
            contents[name] = "(symlink to " + std::filesystem::read_symlink(entry).string() + ")";
        } else if (entry.is_regular_file()) {
            contents[name] = read_file(entry.path());
        } else if (entry.is_directory()) {
            contents[name] = "(folder)";
        } else if (entry.is_fifo()) {
            contents[name] = "(named pipe)";
        } else {
            contents[name] = "(other)";
        }
    }
    return contents;
}

bool named_pipes_are_left_alone() {
    const TemporaryFolder folder;
    const std::filesystem::path pipe = folder / "pipe";
    if (::mkfifo(pipe.c_str(), 0600) != 0) {
        return false;
    }
    try {
        write_file_atomically(pipe, "bytes");
        return false;
    } catch (const FileError&) {
        // The error alone is not enough: the pipe must still be a pipe, and the only entry, so
        // that no temporary file was left beside it.
        return std::filesystem::is_fifo(std::filesystem::symlink_status(pipe)) &&
               folder_contents(folder.path()).size() == 1;
    }
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // The signal is ignored before the limit is lowered, so no write can end the process in
    // between.
    if (::sigaction(SIGXFSZ, &ignore, &previous_action_) != 0 ||
        ::getrlimit(RLIMIT_FSIZE, &previous_limit_) != 0) {
        throw std::runtime_error("cannot limit the file size");
    }
    rlimit lowered = previous_limit_;
    // Only the soft limit goes down. The hard limit stays, which lets the destructor raise the
    // soft one again without privileges.
    lowered.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
        throw std::runtime_error("cannot limit the file size");
    }
}

// Undone in reverse: the signal gets its old action back only after the limit is lifted.
FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
    ::sigaction(SIGXFSZ, &previous_action_, nullptr);
}

/// The winding number of every pixel centre, by the signed crossings of the outlines with the
/// horizontal line through each row of centres.
double distance_to_outlines(Point p, const std::vector<Outline>& outlines) {
    // Also the result when there are no edges at all.
    double best = std::numeric_limits<double>::infinity();
    for (const Outline& outline : outlines) {
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const Point a = outline[i];
            const Point b = outline[(i + 1) % outline.size()];
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double length2 = dx * dx + dy * dy;
            // How far along the edge the point nearest to p lies, from 0 at a to 1 at b. For a =
            // (0, 0), b = (4, 0) and p = (6, 1) it is 24 / 16 = 1.5, cut to 1, so the distance is
            // measured to b: about 2.24. Two equal points in a row have length 0 and would divide
            // by zero; they count as the point a.
            const double t =
                length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0)
                            : 0.0;
            best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
        }
    }
    return best;
}

std::vector<int> winding_numbers(const std::vector<Outline>& outlines, std::size_t size) {
    std::vector<int> winding(size * size, 0);
    for (std::size_t r = 0; r < size; ++r) {
        const double y = static_cast<double>(r) + 0.5;
        std::vector<std::pair<double, int>> crossings;
        for (const Outline& outline : outlines) {
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const Point a = outline[i];
                const Point b = outline[(i + 1) % outline.size()];
                // An end exactly on the line belongs to one side only, so a corner there is not
                // counted twice: at y = 2.5, edges from 0 to 2.5 and from 2.5 to 5 give one
                // crossing, from the second. Horizontal edges never pass, so the division below is
                // never by zero.
                if ((a.y <= y) != (b.y <= y)) {
                    const double x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
                    crossings.emplace_back(x, b.y > a.y ? 1 : -1);
                }
            }
        }
        for (std::size_t c = 0; c < size; ++c) {
            const double x = static_cast<double>(c) + 0.5;
            int sum = 0;
            for (const auto& [at, direction] : crossings) {
                // Only crossings to the right of the centre count. For a square whose right side
                // runs towards larger y, a centre inside sees just that side, +1; a centre to its
                // left sees both sides, +1 - 1 = 0.
                sum += at > x ? direction : 0;
            }
            winding[r * size + c] = sum;
        }
    }
    return winding;
}

}  // namespace tessvane::testing
