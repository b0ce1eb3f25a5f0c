#pragma once

// A transcript's picture as a file and the two plain actions on it (`PictureActions`): the picture
// is stored under a name taken from its bytes in "VEXO/chat/images" of the user's caches folder (a
// folder of the user's own, mode 0700), written whole or not at all and reused whenever the same
// bytes come again; copying puts the picture on the general pasteboard; previewing opens its file
// with the default application. `file` runs on any thread; the actions on the main thread.

#include "Transcripts/Entry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vexo::parley {

struct PictureActions {
    // The first 12 bytes of the bytes' SHA-256 digest as 24 lower-case hexadecimal digits, a dot and
    // the extension the leading bytes name.
    static std::string fileName(std::span<const std::uint8_t> bytes);
    // "jpg" (FF D8), "gif" ("GIF"), "webp" ("WEBP" at offset 8 of at least 13 bytes), else "png".
    static std::string extension(std::span<const std::uint8_t> bytes);
    static std::filesystem::path folder();

    // The picture's file, written first when no file has its name yet; nothing without data or
    // when it cannot be written.
    static std::optional<std::filesystem::path> file(const transcripts::Picture& picture);
    // Puts the picture on the general pasteboard as PNG, decoded on the pool and written on the main
    // thread unless something was copied meanwhile (PictureCopy); nothing for bytes that are no
    // picture or past the byte or pixel limits.
    static void copy(const transcripts::Picture& picture);
    // Opens the picture's file with the default application; nothing without a file.
    static void preview(const transcripts::Picture& picture);
};

}  // namespace vexo::parley
