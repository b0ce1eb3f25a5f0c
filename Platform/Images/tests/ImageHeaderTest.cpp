// Tests of reading picture sizes and EXIF orientations from headers.

#include "Images/Bitmap.h"
#include "Images/ImageHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::images {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small picture files byte by byte and checks what readImageHeader makes of them. The
// helpers append numbers and text to a buffer, and tiff, jpeg and webp stack them into containers
// that hold little beyond header fields. The tests compare size and orientation, check which side
// counts as the width once a picture is turned, and feed in foreign and cut-off bytes. An EXIF
// block is itself a TIFF structure, so tiff serves both as a whole file and as the carrier of the
// orientation inside JPEG and WebP.
void be16(Bytes& out, unsigned v) { out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void le16(Bytes& out, unsigned v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void be32(Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}
void le32(Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
void text(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// A TIFF structure whose first directory holds SHORT entries (tag, value), little- or big-endian.
Bytes tiff(bool little, std::vector<std::pair<unsigned, unsigned>> entries) {
    Bytes out;
    auto u16 = [&](unsigned v) { little ? le16(out, v) : be16(out, v); };
    auto u32 = [&](std::uint32_t v) { little ? le32(out, v) : be32(out, v); };
    // The length is given because the mark contains a NUL: without it the view of "MM\0*" would
    // end after two bytes.
    text(out, little ? std::string_view("II*\0", 4) : std::string_view("MM\0*", 4));
    // The first directory's offset from the start of the block: four bytes of mark and these four
    // put it at 8.
    u32(8);
    u16(static_cast<unsigned>(entries.size()));
    for (auto [tag, value] : entries) {
        u16(tag);
        u16(3);
        u32(1);
        u16(value);
        // A SHORT takes the first two bytes of the four-byte value field in either byte order, so
        // the padding follows the value even when big-endian.
        u16(0);
    }
    // No further directory follows.
    u32(0);
    return out;
}

Bytes jpeg(unsigned width, unsigned height, std::optional<unsigned> orientation) {
    Bytes out{0xFF, 0xD8, 0xFF, 0xE0};
    // A segment's length counts its own two bytes: 2 + 14 = 16.
    be16(out, 16);
    text(out, std::string_view("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    if (orientation) {
        Bytes exif;
        text(exif, std::string_view("Exif\0\0", 6));
        Bytes block = tiff(false, {{0x0112, *orientation}});
        exif.insert(exif.end(), block.begin(), block.end());
        out.insert(out.end(), {0xFF, 0xE1});
        // With one entry the TIFF block has 26 bytes and the Exif mark 6, so the length written is
        // 34.
        be16(out, static_cast<unsigned>(exif.size() + 2));
        out.insert(out.end(), exif.begin(), exif.end());
    }
    out.insert(out.end(), {0xFF, 0xFF, 0xC2});  // a fill byte, then a progressive frame
    be16(out, 17);
    out.push_back(8);
    // The frame header stores the height before the width, the reverse of the parameters.
    be16(out, height);
    be16(out, width);
    out.insert(out.end(), 12, 0);
    out.insert(out.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
    return out;
}

Bytes webp(std::string_view fourcc, Bytes body, std::optional<Bytes> exif = std::nullopt) {
    Bytes out;
    text(out, "RIFF");
    le32(out, 0);
    text(out, "WEBP");
    auto chunk = [&](std::string_view name, const Bytes& data) {
        text(out, name);
        le32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        // RIFF chunks start at even offsets, and the pad byte is not counted: a body of 5 bytes
        // says 5 and takes up 6.
        if (data.size() % 2) out.push_back(0);
    };
    chunk(fourcc, body);
    if (exif) chunk("EXIF", *exif);
    return out;
}

TEST(ImageHeader, ReadsEachFormatsSize) {
    std::optional<Bytes> png = encodePNG(Bitmap{7, 3, Bytes(7 * 3 * 4, 0xFF)});
    ASSERT_TRUE(png);

    Bytes gif;
    text(gif, "GIF89a");
    le16(gif, 640);
    le16(gif, 480);

    Bytes bmp;
    text(bmp, "BM");
    // Fills the 14-byte file header with zeros, so the info header, which opens with its own size
    // of 40, starts where it belongs.
    bmp.resize(14);
    le32(bmp, 40);
    le32(bmp, 320);
    le32(bmp, static_cast<std::uint32_t>(-200));  // rows stored from the top

    Bytes lossy{0, 0, 0, 0x9D, 0x01, 0x2A};
    le16(lossy, 0xC000 | 1024);  // the top two bits are the scale, not the size
    le16(lossy, 768);
    Bytes lossless{0x2F};
    // Two 14-bit fields, each one less than the size: 99 gives a width of 100, and 49 above it a
    // height of 50.
    le32(lossless, (99u) | (49u << 14));
    // Each side is a 24-bit little-endian number, one less than the size: 0x031F is 799, so 800,
    // and 0x0257 is 599, so 600.
    Bytes extended{0x08, 0, 0, 0, 0x1F, 0x03, 0, 0x57, 0x02, 0};  // 800 x 600

    struct Case {
        std::string name;
        Bytes bytes;
        ImageHeader header;
    };
    // The headers hold the stored size, so the turned TIFF stays 12 by 34. It also lists its
    // height first, so that the reader has to go by tag, not by position.
    const Case cases[] = {
        {"png", *png, {7, 3}},
        {"gif", gif, {640, 480}},
        {"bmp", bmp, {320, 200}},
        {"webp lossy", webp("VP8 ", lossy), {1024, 768}},
        {"webp lossless", webp("VP8L", lossless), {100, 50}},
        {"webp extended", webp("VP8X", extended), {800, 600}},
        {"tiff little-endian", tiff(true, {{0x0100, 12}, {0x0101, 34}}), {12, 34}},
        {"tiff big-endian, turned", tiff(false, {{0x0101, 34}, {0x0100, 12}, {0x0112, 8}}), {12, 34, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readImageHeader(c.bytes), c.header);
    }
}

TEST(ImageHeader, TurnedJPEGShowsWithWidthAndHeightSwapped) {
    std::optional<ImageHeader> turned = readImageHeader(jpeg(4000, 3000, 6));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->orientation, 6);
    EXPECT_EQ(turned->displayWidth(), 3000);
    EXPECT_EQ(turned->displayHeight(), 4000);

    std::optional<ImageHeader> upright = readImageHeader(jpeg(4000, 3000, std::nullopt));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->displayWidth(), 4000);
    EXPECT_EQ(readImageHeader(jpeg(4000, 3000, 3))->displayWidth(), 4000);  // upside down, not turned

    Bytes exif;
    text(exif, std::string_view("Exif\0\0", 6));
    // Little-endian here, while jpeg embeds a big-endian block, so EXIF is read in both orders.
    // Orientation 5 also swaps the sides, and 800 by 600 shows 600 wide.
    Bytes block = tiff(true, {{0x0112, 5}});
    exif.insert(exif.end(), block.begin(), block.end());
    Bytes extended{0x08, 0, 0, 0, 0x1F, 0x03, 0, 0x57, 0x02, 0};
    EXPECT_EQ(readImageHeader(webp("VP8X", extended, exif))->displayWidth(), 600);
}

TEST(ImageHeader, RefusesOtherBytesAndEveryCutHeader) {
    EXPECT_FALSE(readImageHeader(Bytes{}));
    Bytes words;
    text(words, "plain words, no picture");
    EXPECT_FALSE(readImageHeader(words));

    // Every prefix of a valid header is refused or read, never read past its end (the sanitizer
    // checks the bounds); the full JPEG needs its frame header.
    Bytes full = jpeg(4000, 3000, 6);
    for (std::size_t length = 0; length < full.size(); ++length) {
        std::optional<ImageHeader> header = readImageHeader(std::span(full.data(), length));
        if (header) {
            // A prefix that ends before the frame header has no size to give; one that reaches
            // past it must give the true one.
            EXPECT_EQ(header->width, 4000);
        }
    }
    // The scan starts before any frame header has given a size.
    Bytes noFrame{0xFF, 0xD8, 0xFF, 0xDA, 0, 2};
    EXPECT_FALSE(readImageHeader(noFrame));
}

}  // namespace
}  // namespace vexo::images
