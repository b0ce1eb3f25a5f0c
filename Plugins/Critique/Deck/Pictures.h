#pragma once

// The pictures the deck draws (screenshot tiles, option pictures, thumbnails), read from the
// paths agents give through the shared image reader's safe form and kept encoded, keyed by path
// and drawn size and checked against the file's size and modification time, so drawing again
// reads no file. A path that is no readable picture is remembered the same way. Main thread.

#include "UI/PictureView.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vexo::critique {

struct PictureSize {
    int width = 0;   // in pixels
    int height = 0;  // in pixels
};

class Pictures {
public:
    // Drawn sizes, in pixels at twice the points.
    static constexpr PictureSize tile{1000, 1000};
    static constexpr PictureSize option{600, 600};
    static constexpr PictureSize thumbnail{240, 240};

    // The picture at the path, or nothing when it does not load.
    static std::shared_ptr<const ui::EncodedPicture> load(const std::string& path, PictureSize size);

    // How many times a file was read (not only looked at) since the process started.
    static std::size_t fileReadsForTesting();
    static void clearForTesting();
};

}  // namespace vexo::critique
