#pragma once

// Reading a picture from a file someone else named, or from bytes fetched from elsewhere, safely: only a regular file (checked before it
// is opened, so a FIFO or a device never blocks the reader), within a byte limit, its size read
// from its header before any pixel is decoded and refused beyond a side or pixel limit, turned
// upright by its EXIF orientation and scaled down to the size it is drawn at. Any thread.

#include "Images/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace vexo::images {

inline constexpr std::uintmax_t maxFileBytes = 64ULL * 1024 * 1024;
inline constexpr int maxSide = 16384;

// What a reader accepts; each caller keeps its own.
struct PictureFileLimits {
    std::uintmax_t fileBytes = maxFileBytes;
    int side = maxSide;                // pixels on either side, as stored
    std::int64_t pixels = decodeMaxPixels;  // width times height, as stored
};

// A picture's size in pixels as stored, read from its header by the decoder's own reader, without
// decoding a pixel; nothing for bytes that are no picture it reads.
struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
std::optional<PixelSize> measurePicture(std::span<const std::uint8_t> bytes);
// Whether a picture of that size is within the limits' side and pixel count.
bool withinLimits(PixelSize size, const PictureFileLimits& limits);

// A read that tells why it gave no picture: `refused` holds the size of a picture beyond the limits.
struct PictureReading {
    std::optional<Bitmap> bitmap;
    std::optional<PixelSize> refused;
};
// `readPictureFile`, telling a picture too large from one that does not read.
PictureReading readPictureFileTelling(const std::filesystem::path& path, int maxWidth, int maxHeight,
                                      const PictureFileLimits& limits = {});

// The picture at `path`, no larger than `maxWidth` by `maxHeight` pixels (its aspect ratio kept,
// never enlarged); nothing when the file is no readable picture within the limits.
std::optional<Bitmap> readPictureFile(const std::filesystem::path& path, int maxWidth, int maxHeight,
                                      const PictureFileLimits& limits = {});
// The same for a picture file's bytes from elsewhere (fetched from the web).
std::optional<Bitmap> readPictureBytes(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight,
                                       const PictureFileLimits& limits = {});

// The bitmap scaled down to fit `maxWidth` by `maxHeight`, aspect ratio kept; the same when it fits.
Bitmap scaledToFit(const Bitmap& bitmap, int maxWidth, int maxHeight);

}  // namespace vexo::images
