#pragma once

// Copying a picture to the general pasteboard without holding up the main thread: the picture is
// read, measured and decoded on the pool, and the pasteboard written on the main thread once that
// is done, unless anything was copied meanwhile (another picture or anything else): the later copy
// wins. Used by the picture-file actions and by the chat's picture viewer. Started on the main
// thread, on the loop bound by MainThread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/Pasteboard.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo {

class VEXO_EXPORT PictureCopy {
public:
    PictureCopy() = delete;

    // What a copy puts on the pasteboard, made on the pool; nothing leaves the pasteboard as it was.
    using Items = std::function<std::optional<std::vector<Pasteboard::Item>>()>;

    // The picture as PNG: PNG bytes as they are, other pictures encoded; nothing for bytes past the
    // byte limit, bytes that are no picture, or a picture whose header tells a size past the pixel
    // limit, which is refused before a pixel is decoded. Blocking: for the pool.
    static std::optional<Data> png(std::span<const std::uint8_t> bytes);
    // The regular file's picture as PNG (as `png`); nothing for a file that is no regular file or
    // is past the byte limit, which is not read. Blocking: for the pool.
    static std::optional<Data> pngOfFile(const std::string& path);

    // Makes the items on the pool, then clears the general pasteboard and writes them.
    static void start(Items items);
    // How many copies are under way.
    static std::size_t underWayForTesting();
};

}  // namespace vexo
