#pragma once

// The pictures the deck draws (screenshot tiles, option pictures, thumbnails), read from the
// paths agents give through the image module's safe reader and kept in one cache by path and drawn
// size, checked against the file's size, modification time and inode, so drawing again reads no
// file. A path that is no readable picture is remembered the same way. Main thread.

#include "UI/Image.h"

#include "Images/PictureCache.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vexo::critique {

class Pictures {
public:
    // Drawn sizes, in pixels at twice the points.
    static constexpr images::PictureSize tile{1000, 1000};
    static constexpr images::PictureSize option{600, 600};
    static constexpr images::PictureSize thumbnail{240, 240};

    // The picture at the path, or nothing when it does not load.
    static std::shared_ptr<const ui::NativeImage> load(const std::string& path, images::PictureSize size);

    // How many times a file was read (not only looked at) since the process started.
    static std::size_t fileReadsForTesting();
};

}  // namespace vexo::critique
