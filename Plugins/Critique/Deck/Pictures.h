#pragma once

// The pictures the deck draws (screenshot tiles, option pictures, thumbnails), read from the
// paths agents give through the image module's safe reader and kept in one cache by path and drawn
// size, checked against the file's size, modification time and inode, so drawing again reads no
// file. A path that is no readable picture is remembered the same way. A file is read and decoded
// on the pool, never on the main thread: a view's body asks, is told the picture is being read,
// and is evaluated again when the read lands. Main thread, on the loop bound by MainThread.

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

    // What a view is told of a path.
    struct Loaded {
        std::shared_ptr<const ui::NativeImage> picture;  // nothing while it is read, or when it does not load
        bool reading = false;                            // a read is under way: no answer yet
    };

    // The kept picture of the path at once; else a read starts on the pool (one per path and size
    // at a time) and the answer is `reading`, and the view whose body asked is drawn again when it
    // lands.
    static Loaded load(const std::string& path, images::PictureSize size);

    // How many reads of a file started since the process started.
    static std::size_t fileReadsForTesting();
    // How many reads are under way.
    static std::size_t readingForTesting();
};

}  // namespace vexo::critique
