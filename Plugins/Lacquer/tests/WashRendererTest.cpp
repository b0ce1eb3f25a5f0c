// The wash renderer: its matrices and hash, the fade's shapes and edges, the patterns byte for byte
// against stored checksums, and styles whose numbers break the arithmetic.

#include "WashRenderer.h"

#include "Runtime/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace lacquer {
namespace {

using vexo::ui::RGBA;
using Pattern = WashStyle::Pattern;
using Shape = WashStyle::Shape;

// Renders small bitmaps from a style, a base colour and a tint, and reads the bytes back to check
// where the wash falls and how strong it is. Most tests go through rendered(), which unwraps the
// optional result, and at(), which picks out one pixel; row 0 is the top. Many put black on white,
// so that the red byte alone measures the wash: 255 is none and near 0 is full strength. The
// dither may move a byte by one level, so comparisons between pixels leave room for that, while
// the checksum and thread tests demand identical bytes.
const Lab white(RGBA{1, 1, 1, 1});
const Lab black(RGBA{0, 0, 0, 1});
const Lab blue(RGBA{0.231, 0.435, 0.714, 1});

struct Pixel {
    int r, g, b;
};

// Steps by bytesPerRow, which may be larger than four times the width. The row and column must lie
// inside the bitmap, as nothing checks them here.
Pixel at(const WashBitmap& bitmap, std::int64_t row, std::int64_t column) {
    const std::uint8_t* p = bitmap.pixels.data() + static_cast<std::size_t>(row) * bitmap.bytesPerRow +
                            static_cast<std::size_t>(column) * 4;
    return {p[0], p[1], p[2]};
}

// FNV-1a over the colour bytes, row by row (the fourth byte left out).
std::uint64_t checksum(const WashBitmap& bitmap) {
    // The start value and the multiplier are the 64-bit FNV constants, and the product wraps
    // modulo 2^64 by design. Reading through at() also keeps any padding at the row ends out of
    // the sum.
    std::uint64_t h = 14695981039346656037ull;
    for (std::int64_t k = 0; k < bitmap.height; ++k)
        for (std::int64_t l = 0; l < bitmap.width; ++l) {
            Pixel p = at(bitmap, k, l);
            for (int c : {p.r, p.g, p.b}) h = (h ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
        }
    return h;
}

WashBitmap rendered(std::int64_t width, std::int64_t height, const WashStyle& style, const Lab& base = white,
                    const Lab& tint = blue, double scale = 1) {
    std::optional<WashBitmap> bitmap = WashRenderer::render(width, height, scale, style, base, tint);
    // EXPECT records a failed render without stopping the test, so an empty bitmap is returned in
    // place of dereferencing nothing.
    EXPECT_TRUE(bitmap);
    return bitmap ? std::move(*bitmap) : WashBitmap{};
}

TEST(WashRenderer, BuildsTheBayerMatrices) {
    EXPECT_EQ(WashRenderer::bayer(0), std::vector<int>{0});
    // bayer(n) lists a square of 2^n by 2^n entries row by row, so 2 gives 4 by 4 and 3 gives 8 by
    // 8.
    EXPECT_EQ(WashRenderer::bayer(2), (std::vector<int>{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5}));
    std::vector<int> b8 = WashRenderer::bayer(3);
    ASSERT_EQ(b8.size(), 64u);
    // The row follows from the smaller matrix: its first row 0, 8, 2, 10 times 4 gives 0, 32, 8,
    // 40, and adding 2 to each gives the right half.
    EXPECT_EQ(std::vector<int>(b8.begin(), b8.begin() + 8), (std::vector<int>{0, 32, 8, 40, 2, 34, 10, 42}));
    // Sorting shows that each value from 0 to 63 occurs exactly once.
    std::vector<int> sorted = b8;
    std::ranges::sort(sorted);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
}

TEST(WashRenderer, HashesCellIndicesModuloTwoToThe32) {
    EXPECT_EQ(WashRenderer::cellHash(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(WashRenderer::cellHash(1, 0), 0.5081244610501743);
    EXPECT_DOUBLE_EQ(WashRenderer::cellHash(0, 1), 0.7682745544631674);
    EXPECT_DOUBLE_EQ(WashRenderer::cellHash(7, -3), 0.8444427456344578);
    EXPECT_DOUBLE_EQ(WashRenderer::cellHash(123456, 789), 0.5581158053963715);
    // Only an index's low 32 bits count, so 2^32 + 1 must hash like 1.
    EXPECT_EQ(WashRenderer::cellHash(1 + (std::int64_t{1} << 32), 5), WashRenderer::cellHash(1, 5));
}

TEST(WashRenderer, ConvertsThroughOklabAndBack) {
    for (RGBA c : {RGBA{1, 1, 1, 1}, RGBA{0, 0, 0, 1}, RGBA{0.2, 0.5, 0.9, 1}}) {
        // An error of 1e-6 is far below one byte level, which is about 0.004, so the round trip
        // cannot shift a colour visibly.
        RGBA back = Lab(c).srgb();
        EXPECT_NEAR(back.red, c.red, 1e-6);
        EXPECT_NEAR(back.green, c.green, 1e-6);
        EXPECT_NEAR(back.blue, c.blue, 1e-6);
    }
    EXPECT_NEAR(white.value[0], 1, 1e-6);
    EXPECT_NEAR(white.value[1], 0, 1e-6);
}

TEST(WashRenderer, FadesStraightUpFromTheBottomByDefault) {
    WashStyle style;
    style.pattern = Pattern::none;
    WashBitmap bitmap = rendered(400, 300, style);
    ASSERT_EQ(bitmap.width, 400);
    ASSERT_GE(bitmap.bytesPerRow, 1600u);
    int bottomRed = 0, topRed = 0;
    for (std::int64_t l = 0; l < 400; ++l) {
        Pixel bottom = at(bitmap, 299, l), first = at(bitmap, 299, 0), top = at(bitmap, 0, l);
        EXPECT_LE(std::abs(bottom.r - first.r), 1);
        EXPECT_LE(std::abs(bottom.b - first.b), 1);
        EXPECT_GE(std::min({top.r, top.g, top.b}), 254);
        bottomRed += bottom.r;
        topRed += top.r;
    }
    // Summed over 400 columns, this asks for a bottom row more than one red level darker on
    // average, a difference that the dither could hide in a single pixel.
    EXPECT_LT(bottomRed, topRed - 400);
}

TEST(WashRenderer, OnlyTheDitherVariesAFlatOrEmptyWash) {
    // Flat: everything is the full-strength mix; strength 0: everything is the base colour.
    WashStyle flat;
    flat.shape = Shape::flat;
    flat.pattern = Pattern::none;
    flat.strength = 0.5;
    WashStyle none;
    none.pattern = Pattern::none;
    none.strength = 0;
    for (const WashStyle& style : {flat, none}) {
        RGBA c = (style.strength == 0 ? white : white.mixed(blue, 0.5)).srgb();
        WashBitmap bitmap = rendered(64, 48, style);
        for (std::int64_t k = 0; k < 48; ++k)
            for (std::int64_t l = 0; l < 64; ++l) {
                Pixel p = at(bitmap, k, l);
                for (auto [byte, channel] : {std::pair{p.r, c.red}, {p.g, c.green}, {p.b, c.blue}}) {
                    // The dither may round a channel down or up but no further: 0.5 is 127.5, so
                    // 127 and 128 both pass. The cap at 255 covers a channel that is already full.
                    const int floor = static_cast<int>(255 * channel);
                    EXPECT_TRUE(byte == floor || byte == std::min(floor + 1, 255)) << k << "," << l;
                }
            }
    }
}

TEST(WashRenderer, InksHatchLinesOnlyWhereTheWashIsPresent) {
    // White under black ink: lines every 4 pixels across columns (angle 0), the wash full at the
    // bottom and gone above 30% of the height.
    WashStyle style;
    style.pattern = Pattern::hatch;
    style.angle = 0;
    style.spacing = 4;
    // Strength 0 leaves the fade itself invisible, so any darkening is ink. With no jitter the
    // lines stay at columns 0, 4, 8 and so on, and column 2 lies midway between two of them.
    style.strength = 0;
    style.ink = 1;
    style.jitter = 0;
    style.reach = 0.3;
    WashBitmap bitmap = rendered(40, 101, style, white, black);
    EXPECT_LE(at(bitmap, 100, 0).r, 128);   // on a line: at least half the ink
    EXPECT_LE(at(bitmap, 100, 8).r, 128);
    EXPECT_EQ(at(bitmap, 100, 2).r, 255);   // between lines
    for (std::int64_t l = 0; l < 40; ++l) EXPECT_EQ(at(bitmap, 0, l).r, 255) << l;  // V below 0.001
}

TEST(WashRenderer, EndsAGlowAtItsReach) {
    WashStyle style;
    style.shape = Shape::glow;
    style.anchor = WashStyle::Anchor::bottomLeft;
    style.pattern = Pattern::none;
    style.strength = 1;
    style.reach = 0.5;
    // With 101 pixels a side, column 70 lies at exactly 70/100 of the width, which gives the round
    // positions used below.
    WashBitmap bitmap = rendered(101, 101, style, white, black);
    EXPECT_LT(at(bitmap, 100, 0).r, 10);   // the anchor: full strength
    EXPECT_EQ(at(bitmap, 100, 70).r, 255);  // x 0.7 along the bottom: distance 0.55, beyond the reach
    EXPECT_LT(at(bitmap, 100, 40).r, 250);  // x 0.4: distance 0.31, still washed
}

TEST(WashRenderer, FadesRoundFromTheCentre) {
    WashStyle style;
    style.anchor = WashStyle::Anchor::center;
    style.pattern = Pattern::none;
    style.strength = 1;
    // An odd side gives an exact middle pixel, 49, with equal distances to opposite edges. The
    // four corners must then match, as must the middles of the top and left edges.
    WashBitmap bitmap = rendered(99, 99, style, white, black);
    const Pixel corner = at(bitmap, 0, 0);
    for (Pixel p : {at(bitmap, 0, 98), at(bitmap, 98, 0), at(bitmap, 98, 98)}) EXPECT_LE(std::abs(p.r - corner.r), 1);
    const Pixel edge = at(bitmap, 0, 49), side = at(bitmap, 49, 0);
    EXPECT_LE(std::abs(edge.r - side.r), 1);
    EXPECT_LT(at(bitmap, 49, 49).r, edge.r);
}

TEST(WashRenderer, PlacesASingleColumnLeftAndASingleRowAtTheTop) {
    WashStyle style;
    style.pattern = Pattern::none;
    style.strength = 1;
    style.anchor = WashStyle::Anchor::left;
    // A span of one pixel has no second end to measure against, so its position must be taken as
    // 0. With the anchor on that side, every pixel then gets the full strength.
    WashBitmap column = rendered(1, 50, style, white, black);
    for (std::int64_t k = 0; k < 50; ++k) EXPECT_LT(at(column, k, 0).r, 5);
    style.anchor = WashStyle::Anchor::top;
    WashBitmap row = rendered(50, 1, style, white, black);
    for (std::int64_t l = 0; l < 50; ++l) EXPECT_LT(at(row, 0, l).r, 5);
}

// The sums were checked against a separate, plain implementation of the same arithmetic.
TEST(WashRenderer, RendersEachPatternByteForByteAsStored) {
    // Each sum covers 360,000 colour bytes (400 by 300 by 3), and a change of one level in one
    // byte alters it. Any change to the arithmetic, even in rounding, therefore needs new sums.
    const std::pair<Pattern, std::uint64_t> expected[] = {
        {Pattern::none, 5053261127982946141ull},     {Pattern::stipple, 4371363627637562634ull},
        {Pattern::grain, 4768783680045635560ull},    {Pattern::hatch, 12940359122925679887ull},
        {Pattern::waves, 13978997178231556541ull},   {Pattern::cross, 11634974840625649564ull},
        {Pattern::halftone, 1370987173450548933ull},
    };
    for (const auto& [pattern, sum] : expected) {
        WashStyle style;
        style.pattern = pattern;
        // Strength, ink and jitter are all above zero so that each of them can leave its mark in
        // the sums.
        style.strength = 0.3;
        style.ink = 0.3;
        style.jitter = 0.4;
        WashBitmap bitmap = rendered(400, 300, style, white, blue, 2);
        EXPECT_EQ(checksum(bitmap), sum) << toString(pattern);
    }
}

TEST(WashRenderer, GivesTheSameBytesEveryTimeOnAnyNumberOfThreads) {
    WashStyle style;
    style.pattern = Pattern::cross;
    style.strength = 0.3;
    WashBitmap once = rendered(320, 200, style, black, blue, 2);
    WashBitmap again = rendered(320, 200, style, black, blue, 2);
    vexo::rt::ThreadPool pool(4);
    std::optional<WashBitmap> shared = WashRenderer::render(320, 200, 2, style, black, blue, &pool);
    ASSERT_TRUE(shared);
    // Whole buffers are compared, including the fourth bytes and any row padding, so these must be
    // the same on every run too, however the work is split among threads.
    EXPECT_EQ(once.pixels, again.pixels);
    EXPECT_EQ(once.pixels, shared->pixels);
}

TEST(WashRenderer, SurvivesStylesWhoseNumbersBreakTheArithmetic) {
    // Reach 0 divides 0 by 0, softness below 0 raises 0 to a negative power, a huge spacing makes
    // cells no integer holds: each comes out as some picture, never as undefined behaviour.
    WashStyle reach, softness, spacing, everything;
    reach.reach = 0;
    softness.softness = -1;
    spacing.spacing = 1e300;
    everything.reach = 0;
    everything.softness = -1;
    everything.spacing = 1e300;
    everything.angle = 1e300;
    everything.weight = -1e300;
    for (Pattern pattern : {Pattern::none, Pattern::stipple, Pattern::grain, Pattern::hatch, Pattern::waves,
                            Pattern::cross, Pattern::halftone})
        for (WashStyle style : {reach, softness, spacing, everything})
            for (Shape shape : {Shape::flat, Shape::linear, Shape::glow}) {
                // The style is a copy made by the loop, so setting the pattern and shape does not
                // carry over. The loops make 7 by 4 by 3, or 84, renders.
                style.pattern = pattern;
                style.shape = shape;
                EXPECT_TRUE(WashRenderer::render(16, 12, 2, style, white, blue));
            }
}

TEST(WashRenderer, MakesNoBitmapThatCannotBeHeld) {
    const WashStyle style;
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    EXPECT_FALSE(WashRenderer::render(0, 10, 1, style, white, blue));
    EXPECT_FALSE(WashRenderer::render(10, 0, 1, style, white, blue));
    EXPECT_FALSE(WashRenderer::render(-5, 10, 1, style, white, blue));
    // The width alone is a valid integer, but four bytes for each pixel overflow 64 bits. In the
    // next case width times height already does.
    EXPECT_FALSE(WashRenderer::render(huge, 1, 1, style, white, blue));
    EXPECT_FALSE(WashRenderer::render(huge / 2, huge / 2, 1, style, white, blue));
    // This would take 6.4 thousand million bytes, which 64 bits can count, so the refusal cannot
    // rest on an overflow check alone.
    EXPECT_FALSE(WashRenderer::render(40000, 40000, 1, style, white, blue));
}

TEST(WashRenderer, ConvertsDoublesToIntegersWithinRange) {
    // A plain cast of NaN or of a value outside the target's range is undefined in C++. The
    // conversion therefore turns NaN into 0, clamps to the nearest limit and otherwise cuts toward
    // zero, so -7.9 becomes -7.
    EXPECT_EQ(checkedInteger<std::uint8_t>(std::nan("")), 0);
    EXPECT_EQ(checkedInteger<std::uint8_t>(-3.5), 0);
    EXPECT_EQ(checkedInteger<std::uint8_t>(255.9), 255);
    EXPECT_EQ(checkedInteger<std::uint8_t>(1e300), 255);
    EXPECT_EQ(checkedInteger<std::int64_t>(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(checkedInteger<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(checkedInteger<std::int64_t>(-7.9), -7);
    EXPECT_EQ(checkedInteger<int>(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace lacquer
