// Reading a picture's size and EXIF orientation from its header, format by format, with every
// offset checked against the bytes at hand.

#include "Images/ImageHeader.h"

#include <climits>
#include <cstring>
#include <string_view>

namespace vexo::images {

namespace {

// Finds a picture's dimensions and orientation without decoding pixels. readImageHeader picks a
// format reader by the leading bytes, and the reader walks its structure through a Cursor whose
// reads return nothing past the end. JPEG, PNG and WebP pass embedded EXIF blocks to
// exifOrientation, which shares readTiff with plain TIFF files. The Cursor is passed by value, so
// a reader that switches byte order affects only its own copy.
constexpr std::string_view tiffLittle("II*\0", 4);
// The explicit length keeps the embedded zero; without it the view would end after "MM".
constexpr std::string_view tiffBig("MM\0*", 4);

using Bytes = std::span<const std::uint8_t>;

// Bounded reads: each gives nothing when the field lies past the end.
struct Cursor {
    Bytes bytes;
    // PNG and JPEG rely on this default, while the GIF, WebP and BMP readers clear it and readTiff
    // chooses by the signature.
    bool bigEndian = true;

    // Written as a subtraction so that a huge count from the file cannot wrap a sum. The first
    // test must come first, as it keeps the subtraction from going below zero.
    bool has(std::size_t at, std::size_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }
    bool startsWith(std::size_t at, std::string_view text) const {
        return has(at, text.size()) && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
    }
    std::optional<std::uint32_t> u8(std::size_t at) const {
        if (!has(at, 1)) return std::nullopt;
        return bytes[at];
    }
    std::optional<std::uint32_t> u16(std::size_t at) const {
        if (!has(at, 2)) return std::nullopt;
        return bigEndian ? (std::uint32_t{bytes[at]} << 8) | bytes[at + 1] : (std::uint32_t{bytes[at + 1]} << 8) | bytes[at];
    }
    std::optional<std::uint32_t> u24le(std::size_t at) const {
        if (!has(at, 3)) return std::nullopt;
        return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16);
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        if (!has(at, 4)) return std::nullopt;
        std::uint32_t a = bytes[at], b = bytes[at + 1], c = bytes[at + 2], d = bytes[at + 3];
        return bigEndian ? (a << 24) | (b << 16) | (c << 8) | d : (d << 24) | (c << 16) | (b << 8) | a;
    }
};

// A size field as the int the header gives; sizes past INT_MAX read as unknown.
int dimension(std::uint64_t value) { return value <= INT_MAX ? static_cast<int>(value) : 0; }

// The first-directory fields of a TIFF structure (a TIFF file, or the EXIF block of a JPEG, PNG or
// WebP): width, height and orientation, each when present.
struct TiffFields {
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> orientation;
};

// Offsets inside the structure count from its own first byte, so the span must begin at the byte
// order mark.
std::optional<TiffFields> readTiff(Bytes bytes) {
    Cursor cursor{bytes};
    if (cursor.startsWith(0, tiffLittle)) cursor.bigEndian = false;
    else if (!cursor.startsWith(0, tiffBig)) return std::nullopt;
    std::optional<std::uint32_t> directory = cursor.u32(4);
    if (!directory) return std::nullopt;
    std::optional<std::uint32_t> count = cursor.u16(*directory);
    if (!count) return std::nullopt;
    TiffFields fields;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Entries follow the two-byte count and take 12 bytes each: with the directory at 8, entry
        // 1 starts at 22 and its value at 30. Widening before the arithmetic keeps a large offset
        // from wrapping in 32 bits.
        std::size_t entry = std::size_t{*directory} + 2 + std::size_t{i} * 12;
        std::optional<std::uint32_t> tag = cursor.u16(entry), type = cursor.u16(entry + 2);
        // A directory cut short ends the loop but keeps the fields already found.
        if (!tag || !type || !cursor.has(entry + 8, 4)) break;
        // Only SHORT (3) and LONG (4) values count, as the value field holds them in place.
        std::optional<std::uint32_t> value = *type == 3 ? cursor.u16(entry + 8) : *type == 4 ? cursor.u32(entry + 8) : std::nullopt;
        // An entry of another type is passed over, and the walk goes on with the next.
        if (!value) continue;
        if (*tag == 0x0100) fields.width = dimension(*value);
        else if (*tag == 0x0101) fields.height = dimension(*value);
        else if (*tag == 0x0112) fields.orientation = dimension(*value);
    }
    return fields;
}

std::optional<int> exifOrientation(Bytes block) {
    // EXIF blocks in JPEG (and often in WebP) begin with "Exif" and two zero bytes.
    Cursor cursor{block};
    // The prefix must go before readTiff runs, since the TIFF offsets do not count it.
    if (cursor.startsWith(0, std::string_view("Exif\0\0", 6))) block = block.subspan(6);
    std::optional<TiffFields> fields = readTiff(block);
    return fields ? fields->orientation : std::nullopt;
}

std::optional<ImageHeader> readPNG(Cursor cursor) {
    // The 8-byte signature and the 4-byte chunk length put the name of the first chunk at 12, its
    // width at 16 and its height at 20.
    if (!cursor.startsWith(12, "IHDR")) return std::nullopt;
    std::optional<std::uint32_t> width = cursor.u32(16), height = cursor.u32(20);
    if (!width || !height) return std::nullopt;
    ImageHeader header{dimension(*width), dimension(*height)};
    // An "eXIf" chunk, which comes before the image data, may carry an orientation.
    for (std::size_t at = 8; cursor.has(at, 8);) {
        std::uint32_t length = *cursor.u32(at);
        // The size is already known, so reaching the image data or a chunk that runs past the
        // bytes only ends the search for an orientation.
        if (cursor.startsWith(at + 4, "IDAT") || !cursor.has(at + 8, length)) break;
        if (cursor.startsWith(at + 4, "eXIf")) {
            if (std::optional<int> orientation = exifOrientation(cursor.bytes.subspan(at + 8, length)))
                header.orientation = *orientation;
            break;
        }
        // Length, name and checksum take 4 bytes each around the data. The 13-byte IHDR at 8
        // therefore leads to the next chunk at 33.
        at += 12 + std::size_t{length};
    }
    return header;
}

// C4, C8 and CC lie within the range but do not start a frame: they are Huffman tables, a reserved
// code and arithmetic coding conditions.
bool isStartOfFrame(std::uint32_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageHeader> readJPEG(Cursor cursor) {
    std::optional<int> orientation;
    // Starts past the two-byte start-of-image marker that readImageHeader matched.
    std::size_t at = 2;
    while (cursor.has(at, 2)) {
        if (cursor.bytes[at] != 0xFF) return std::nullopt;
        std::uint32_t marker = cursor.bytes[at + 1];
        if (marker == 0xFF) {  // a fill byte
            // Moves by one byte only, because the second FF may itself introduce the marker.
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // the image ended or began without a frame
        std::optional<std::uint32_t> length = cursor.u16(at);
        // The length includes its own two bytes, so a smaller value would make the subtraction
        // below wrap.
        if (!length || *length < 2) return std::nullopt;
        std::size_t body = at + 2, bodyLength = *length - 2;
        if (isStartOfFrame(marker)) {
            // A precision byte comes first, then height before width. Only these five bytes are
            // needed, so the frame is read before the check that the whole segment is present.
            std::optional<std::uint32_t> height = cursor.u16(body + 1), width = cursor.u16(body + 3);
            if (!height || !width) return std::nullopt;
            return ImageHeader{static_cast<int>(*width), static_cast<int>(*height), orientation.value_or(1)};
        }
        if (!cursor.has(body, bodyLength)) return std::nullopt;
        // Other data such as XMP can also use this segment type. It yields no orientation, so
        // later segments are still tried until one does.
        if (marker == 0xE1 && !orientation) orientation = exifOrientation(cursor.bytes.subspan(body, bodyLength));
        at = body + bodyLength;
    }
    return std::nullopt;
}

std::optional<ImageHeader> readGIF(Cursor cursor) {
    cursor.bigEndian = false;
    // The logical screen size follows the 6-byte signature.
    std::optional<std::uint32_t> width = cursor.u16(6), height = cursor.u16(8);
    if (!width || !height) return std::nullopt;
    return ImageHeader{static_cast<int>(*width), static_cast<int>(*height)};
}

std::optional<ImageHeader> readWebP(Cursor cursor) {
    cursor.bigEndian = false;
    std::optional<ImageHeader> header;
    std::optional<int> orientation;
    // Chunks begin after "RIFF", the 4-byte file size and "WEBP".
    for (std::size_t at = 12; cursor.has(at, 8);) {
        std::uint32_t length = *cursor.u32(at + 4);
        std::size_t body = at + 8;
        // The first size found wins. In the extended format VP8X comes first, so its canvas size
        // is not replaced by that of an image chunk after it.
        if (!header && cursor.startsWith(at, "VP8 ")) {
            // A key frame's start code, then 14 bits each of width and height.
            std::optional<std::uint32_t> width = cursor.u16(body + 6), height = cursor.u16(body + 8);
            // A 3-byte frame tag precedes the start code. The upper two bits of each size field
            // are scaling hints, which the masks below remove.
            if (!cursor.startsWith(body + 3, "\x9D\x01\x2A") || !width || !height) return std::nullopt;
            header = ImageHeader{static_cast<int>(*width & 0x3FFF), static_cast<int>(*height & 0x3FFF)};
        } else if (!header && cursor.startsWith(at, "VP8L")) {
            std::optional<std::uint32_t> signature = cursor.u8(body), bits = cursor.u32(body + 1);
            // An empty optional also differs from the signature value, so a missing byte is
            // refused here too.
            if (signature != 0x2Fu || !bits) return std::nullopt;
            // Both sizes are stored less one in 14 bits: a stored 299 means 300.
            header = ImageHeader{static_cast<int>((*bits & 0x3FFF) + 1), static_cast<int>(((*bits >> 14) & 0x3FFF) + 1)};
        } else if (!header && cursor.startsWith(at, "VP8X")) {
            // Four bytes of flags and reserved space come first, then the canvas width and height,
            // each stored less one in 24 bits.
            std::optional<std::uint32_t> width = cursor.u24le(body + 4), height = cursor.u24le(body + 7);
            if (!width || !height) return std::nullopt;
            header = ImageHeader{static_cast<int>(*width + 1), static_cast<int>(*height + 1)};
        } else if (cursor.startsWith(at, "EXIF") && cursor.has(body, length)) {
            orientation = exifOrientation(cursor.bytes.subspan(body, length));
        }
        // Checked after the size was read, so the start of a file is enough for the dimensions
        // even when its image chunk is incomplete.
        if (!cursor.has(body, length)) break;
        // A chunk of 5 bytes occupies 6, so the next one starts a byte later than its length says.
        at = body + length + (length & 1);  // chunks are padded to an even length
    }
    // Applied after the walk because the EXIF chunk normally follows the image data.
    if (header && orientation) header->orientation = *orientation;
    return header;
}

std::optional<ImageHeader> readBMP(Cursor cursor) {
    cursor.bigEndian = false;
    // The info header starts after the 14-byte file header, and its first field, its own size,
    // tells the layouts apart.
    std::optional<std::uint32_t> infoSize = cursor.u32(14);
    if (!infoSize) return std::nullopt;
    if (*infoSize == 12) {  // the old OS/2 header: 16-bit sizes
        std::optional<std::uint32_t> width = cursor.u16(18), height = cursor.u16(20);
        if (!width || !height) return std::nullopt;
        return ImageHeader{static_cast<int>(*width), static_cast<int>(*height)};
    }
    std::optional<std::uint32_t> width = cursor.u32(18), height = cursor.u32(22);
    if (!width || !height) return std::nullopt;
    // Signed: a negative height marks rows stored from the top.
    auto magnitude = [](std::uint32_t value) {
        // Widened before negation, as the lowest 32-bit value has no positive counterpart there. A
        // stored -480 gives 480, while that lowest value exceeds INT_MAX and gives 0.
        std::int64_t signedValue = static_cast<std::int32_t>(value);
        return dimension(static_cast<std::uint64_t>(signedValue < 0 ? -signedValue : signedValue));
    };
    return ImageHeader{magnitude(*width), magnitude(*height)};
}

// Width and height must both be present; a missing orientation becomes 1, the upright one.
std::optional<ImageHeader> readTIFFFile(Bytes bytes) {
    std::optional<TiffFields> fields = readTiff(bytes);
    if (!fields || !fields->width || !fields->height) return std::nullopt;
    return ImageHeader{*fields->width, *fields->height, fields->orientation.value_or(1)};
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> bytes) {
    Cursor cursor{bytes};
    if (cursor.startsWith(0, "\x89PNG\r\n\x1A\n")) return readPNG(cursor);
    if (cursor.startsWith(0, "\xFF\xD8")) return readJPEG(cursor);
    if (cursor.startsWith(0, "GIF87a") || cursor.startsWith(0, "GIF89a")) return readGIF(cursor);
    // RIFF also wraps other kinds of media, so the form name at 8 must match as well.
    if (cursor.startsWith(0, "RIFF") && cursor.startsWith(8, "WEBP")) return readWebP(cursor);
    if (cursor.startsWith(0, "BM")) return readBMP(cursor);
    if (cursor.startsWith(0, tiffLittle) || cursor.startsWith(0, tiffBig)) return readTIFFFile(bytes);
    return std::nullopt;
}

}  // namespace vexo::images
