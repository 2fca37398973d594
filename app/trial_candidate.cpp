// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_candidate.hpp"

#include <QImageReader>
#include <algorithm>

#include "errors.hpp"
#include "file_error.hpp"
#include "general_generator.hpp"
#include "palette.hpp"
#include "path_text.hpp"
#include "photo_file.hpp"
#include "preset_text.hpp"
#include "renderer.hpp"
#include "settings_file.hpp"

namespace tessvane {

namespace {

/// Photos are shown at most this large: enough for any screen, small enough to scale quickly.
constexpr int SHOWN_PHOTO_SIDE = 2560;

// Takes a square picture: only the width is passed to Image as its side, while the loop below runs
// over the height. Format_RGB888 gives three bytes a pixel, the layout that the copy into
// image.rgb relies on.
Image image_of(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    Image image(static_cast<std::size_t>(rgb.width()));
    const auto row_bytes = static_cast<std::size_t>(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y) {
        // Copied row by row because QImage pads each scan line to a multiple of four bytes, while
        // the target rows lie end to end. At a width of 5, 15 bytes are copied out of a 16-byte
        // scan line.
        std::copy_n(rgb.constScanLine(y), row_bytes,
                    image.rgb.data() + static_cast<std::size_t>(y) * row_bytes);
    }
    return image;
}

}  // namespace

TrialCandidate candidate_from_settings(const QString& name, const SettingValues& values) {
    const RenderableSettings settings(values);
    // The generator's state after the palette makes the image the settled pattern of these
    // settings, as exported and as Find Better Seeds scores it.
    GeneralGenerator generator(0);
    // Must come before render: the call is made only for the state it leaves in the generator,
    // which render then goes on from.
    palette_in_use(values.template_name, values.color_count, settings.seed(), values.colors,
                   generator);
    Rendering rendering = render(TRIAL_PATTERN_SIDE, settings, generator,
                                 values.seamless ? Tiling::seamless : Tiling::bounded);
    return {name, preset_text(values), std::move(rendering.image)};
}

TrialCandidate candidate_from_file(const std::filesystem::path& path) {
    const QString name = path_text(path.stem());
    try {
        // Only a PresetError leads on to reading the file as a picture; any other exception goes
        // straight to the caller.
        const LoadedSettings loaded = load_settings_file(path);
        return candidate_from_settings(name, read_settings(loaded.settings));
    } catch (const PresetError&) {
        QImageReader reader(path_text(path));
        // Applies the orientation stored in the file, so that the square is cut from the upright
        // picture.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            // Rethrows the PresetError caught above, so the caller learns why the file is no
            // preset rather than that it is no picture.
            throw;
        }
        // The shorter side fits whole and the longer one is trimmed evenly: 1920 by 1080 gives a
        // side of 1080 cut from x = 420, y = 0. As the cut is already square, scaling it with
        // IgnoreAspectRatio distorts nothing.
        const int side = std::min(picture.width(), picture.height());
        const QImage square =
            picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side)
                .scaled(static_cast<int>(TRIAL_PATTERN_SIDE), static_cast<int>(TRIAL_PATTERN_SIDE),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return {name, path.string(), image_of(square)};
    }
}

// Reads the file twice, once prepared for scoring and once for showing. The scores are pushed in
// the order of `candidates`, so scores[i] belongs to candidates[i].
TrialPhoto trial_photo(const std::filesystem::path& path,
                       const std::vector<TrialCandidate>& candidates, double width_fraction) {
    TrialPhoto photo;
    photo.name = path_text(path.filename());
    try {
        const ScoringPhoto scoring(photo_for_scoring(path, SCORED_PHOTO_SIDE), width_fraction);
        for (const TrialCandidate& candidate : candidates) {
            photo.scores.push_back(scoring.score(candidate.pattern));
        }
    } catch (const SizeOutOfRange& error) {
        // Turns the size error into a FileError that names the photo, the type this function
        // promises its callers.
        throw FileError("cannot score against '" + path.string() + "': " + error.what());
    }
    QImageReader reader(path_text(path));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > SHOWN_PHOTO_SIDE) {
        // Set before read(), so the picture arrives already scaled: 5120 by 3840 becomes 2560 by
        // 1920. Smaller pictures keep their size, as do those whose size the reader cannot tell in
        // advance. The box is square, so a quarter turn applied by the auto-transform still fits
        // it.
        reader.setScaledSize(size.scaled(SHOWN_PHOTO_SIDE, SHOWN_PHOTO_SIDE, Qt::KeepAspectRatio));
    }
    photo.image = reader.read();
    if (photo.image.isNull()) {
        throw FileError("cannot show '" + path.string() +
                        "': it is no picture the image plug-ins can read");
    }
    return photo;
}

}  // namespace tessvane
