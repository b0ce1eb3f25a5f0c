#pragma once

// A small picture of one image file for the details panel's picture grid: a faint grey box, and
// over it the picture scaled to fill and cropped. Thumbnails are made off the main thread, upright
// and at most 216 pixels on their longer side (three times the 72-point cell), and kept in one
// shared cache of 64 by path, so redraws and switching threads back do not decode them again. A
// file that is missing or no picture leaves the grey box and is tried again next time. Main thread.

#include "Runtime/Task.h"
#include "UI/Image.h"
#include "UI/State.h"
#include "UI/View.h"

#include "Images/PictureCache.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vexo::rt {
class CancellationSource;
}

namespace vexo::dossier {

// The shared picture cache of the details panel: 64 thumbnails by path, the one used longest ago
// going first; failures are not kept. Main thread.
class ThumbnailCache {
public:
    static constexpr std::size_t countLimit = 64;

    images::PictureCache cache{{.countLimit = countLimit}};
};

struct Thumbnail {
    static constexpr int maxPixelSize = 216;
    // How a thumbnail is made: at most 50 megapixels decoded, shown as JPEG when opaque.
    static const images::PictureRules rules;

    std::string path;
    ui::State<std::shared_ptr<const ui::NativeImage>> image;
    ui::State<std::shared_ptr<rt::CancellationSource>> loading;

    ui::View body() const;

    // The cached thumbnail of the path, else one made on the shared pool and cached; nothing when
    // the file cannot be read as a picture (and nothing is cached then).
    static rt::Task<std::shared_ptr<const ui::NativeImage>> load(std::string path);
    // Made on first use, shared by every thumbnail.
    static ThumbnailCache& cache();
};

}  // namespace vexo::dossier
