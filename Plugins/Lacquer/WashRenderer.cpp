// The wash renderer: the tables made once per render, then one pass over the pixels that does
// arithmetic, a table lookup, the pattern and the dither only.

#include "WashRenderer.h"

#include "Images/Bitmap.h"
#include "Runtime/Executor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

namespace lacquer {

namespace {

// Entry 0 stands for the anchor and entry 2047 for the distance `span`; renderRow sends anything
// farther to the last entry.
constexpr int tableSize = 2048;

// The sRGB decoding curve for a channel from 0 to 1, with `encoded` as its inverse: 0.5 becomes
// about 0.214 and comes back as 0.5.
double linearised(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double encoded(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

struct RGB {
    double r = 0, g = 0, b = 0;
};

// Channels run from 0 to 255 and keep their fractions, which the dither in renderRow turns into a
// mix of neighbouring byte values.
RGB bytesOf(const Lab& colour) {
    vexo::ui::RGBA c = colour.srgb();
    return {255 * c.red, 255 * c.green, 255 * c.blue};
}

double clampUnit(double h) { return std::clamp(h, 0.0, 1.0); }

// Everything a row needs, made before the first row and only read afterwards.
struct Plan {
    WashStyle style;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Wash strength by distance, and below it the base colour already mixed with the tint at that
    // strength. Both use the same index.
    std::array<double, tableSize> fade{};
    std::array<RGB, tableSize> colour{};
    RGB ink;
    std::array<int, 16> stipple{};
    std::array<double, 64> dither{};
    // Pattern pitch in pixels, at least 1. Stipple and grain use `grid`, the pitch rounded to
    // whole pixels; the other patterns use `cell` unrounded.
    double cell = 1;
    std::int64_t grid = 1;
    double sine = 0, cosine = 1;
    UnitPoint anchor{};
    // The linear fade's direction from the anchor toward the centre, and the distance to the
    // opposite edge or corner along it.
    double nx = 0, ny = 0, across = 1;
    double span = 1;
};

// Takes unit coordinates, with y = 1 at the top row. The result is 0 at the anchor, where the fade
// is full; a flat wash is therefore at full strength everywhere.
double distance(const Plan& plan, double x, double y) {
    const double ax = plan.anchor.x, ay = plan.anchor.y;
    double d = 0;
    switch (plan.style.shape) {
    case WashStyle::Shape::flat: d = 0; break;
    // A centre anchor has no direction to fade in, so it fades radially: 1 at the middle of each
    // edge, about 1.41 in the corners. Others project onto the direction toward the centre: from
    // an anchor at (0, 0), the centre gives 0.5 and (1, 1) gives 1.
    case WashStyle::Shape::linear:
        if (plan.style.anchor == WashStyle::Anchor::center)
            d = 2 * std::sqrt((x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5));
        else
            d = ((x - ax) * plan.nx + (y - ay) * plan.ny) / plan.across;
        break;
    // Only the vertical offset is scaled by `aspect`, so points of equal distance lie on an
    // ellipse in unit coordinates.
    case WashStyle::Shape::glow: {
        const double dy = WashRenderer::aspect * (y - ay);
        d = std::sqrt((x - ax) * (x - ax) + dy * dy) / std::sqrt(1.64);
        break;
    }
    }
    return d < 0 ? 0 : d;
}

// Coverage of a line set: lines `cell` apart across `u`, half width `w`, one pixel of smoothing.
double lineCoverage(double u, double cell, double w) {
    // Lines sit at multiples of `cell`, and f is the offset past the last one; floor keeps it
    // non-negative for negative u too. With cell 8 and w 1, u = 8 gives 1, u = 9 gives 0.5 and u =
    // 10 gives 0.
    const double n = std::floor(u / cell);
    const double f = u - n * cell;
    return clampUnit(w - std::min(f, cell - f) + 0.5);
}

double hashOf(double a, double b) {
    return WashRenderer::cellHash(checkedInteger<std::int64_t>(a), checkedInteger<std::int64_t>(b));
}

// The ink coverage of pixel (k, l) where the fade is V.
double coverage(const Plan& plan, std::int64_t k, std::int64_t l, double V) {
    const WashStyle& style = plan.style;
    const double row = static_cast<double>(k), column = static_cast<double>(l);
    switch (style.pattern) {
    case WashStyle::Pattern::none: return 0;
    // Each block of `grid` pixels compares its threshold from the repeating 4 × 4 matrix with V.
    // At V 0.5 without jitter, matrix values 0 to 7 pass, so half the blocks get ink. Returning V
    // also makes the remaining dots paler as the fade falls.
    case WashStyle::Pattern::stipple: {
        const std::int64_t cx = l / plan.grid, cy = k / plan.grid;
        const double t = (plan.stipple[static_cast<std::size_t>((cy % 4) * 4 + cx % 4)] + 0.5) / 16 +
                         (WashRenderer::cellHash(cx, cy) - 0.5) * style.jitter;
        return t < V ? V : 0;
    }
    // Like stipple, but the threshold is the block's hash alone, so no matrix repeats. At V 0.5
    // without jitter, blocks with a hash below 0.48 get ink.
    case WashStyle::Pattern::grain: {
        const std::int64_t cx = l / plan.grid, cy = k / plan.grid;
        return WashRenderer::cellHash(cx, cy) + 0.02 < V * (1 + style.jitter) ? V : 0;
    }
    case WashStyle::Pattern::hatch:
    case WashStyle::Pattern::waves: {
        const double cell = plan.cell;
        // Rotates the pixel so that u runs across the lines and v along them; at angle 0, u is the
        // column and the lines are vertical.
        double u = plan.sine * row + plan.cosine * column;
        const double v = plan.cosine * row - plan.sine * column;
        // Shifts the line sideways by up to 0.35 of a cell, repeating every three cells along it.
        if (style.pattern == WashStyle::Pattern::waves)
            u = u + cell * 0.35 * std::sin(2 * std::numbers::pi * v / (3 * cell));
        // One hash covers a cell across and four cells along, so jitter varies the width by
        // stretches rather than by pixels. With cell 8, weight 0.5, V 0.5 and no jitter, w is 1, a
        // line about two pixels wide.
        const double n = std::floor(u / cell), m = std::floor(v / (4 * cell));
        const double w = 0.5 * cell * style.weight * V * (1 + 2 * (hashOf(n, m) - 0.5) * style.jitter);
        return lineCoverage(u, cell, w);
    }
    case WashStyle::Pattern::cross: {
        const double cell = plan.cell;
        const double u = plan.sine * row + plan.cosine * column;
        const double v = plan.cosine * row - plan.sine * column;
        const double J = 1 + 2 * (hashOf(std::floor(u / cell), std::floor(v / cell)) - 0.5) * style.jitter;
        // The first line set reaches full width at V 0.625. The second starts above V 0.4 and
        // grows to full width at V 1, so crossings appear only where the wash is strong. Taking
        // the larger coverage keeps crossings from getting extra ink.
        const double h1 = lineCoverage(u, cell, 0.5 * cell * style.weight * std::min(1.6 * V, 1.0) * J);
        const double h2 = V > 0.4 ? lineCoverage(v, cell, 0.5 * cell * style.weight * (V - 0.4) / 0.6 * J) : 0;
        return std::max(h1, h2);
    }
    case WashStyle::Pattern::halftone: {
        const double cell = plan.cell;
        // The dot grid is always turned by 45 degrees and ignores the style's angle. ox and oy are
        // offsets from the centre of the pixel's cell.
        const double px = (row + column) / std::numbers::sqrt2, py = (row - column) / std::numbers::sqrt2;
        const double i = std::floor(px / cell), j = std::floor(py / cell);
        const double ox = px - i * cell - cell / 2, oy = py - j * cell - cell / 2;
        // The square root makes the dot's area, not its radius, follow V. With cell 10, weight 1
        // and no jitter, R is 5.5 at V 1, so neighbouring dots meet, and 2.75 at V 0.25.
        const double R = style.weight * cell * std::sqrt(V) * 0.55 * (1 + (hashOf(i, j) - 0.5) * style.jitter);
        return clampUnit(R - std::sqrt(ox * ox + oy * oy) + 0.5);
    }
    }
    return 0;
}

void renderRow(const Plan& plan, std::int64_t k, std::uint8_t* out) {
    // Row 0 is y = 1 and the last row y = 0. The lower bound of 1 here and for the columns avoids
    // dividing by zero in a picture one pixel high or wide.
    const double y = 1 - static_cast<double>(k) / static_cast<double>(std::max<std::int64_t>(plan.height - 1, 1));
    const double columns = static_cast<double>(std::max<std::int64_t>(plan.width - 1, 1));
    const double* dither = &plan.dither[static_cast<std::size_t>((k % 8) * 8)];
    const bool patterned = plan.style.pattern != WashStyle::Pattern::none;
    for (std::int64_t l = 0; l < plan.width; ++l, out += 4) {
        const double x = static_cast<double>(l) / columns;
        const double d = distance(plan, x, y);
        // Both cuts below take non-negative values, where truncation is the floor.
        const auto i = static_cast<std::size_t>(
            std::clamp(checkedInteger<int>((tableSize - 1) * std::min(d / plan.span, 1.0)), 0, tableSize - 1));
        RGB c = plan.colour[i];
        const double V = plan.fade[i];
        // The cut keeps the pattern out of the area beyond the reach: the half pixel of smoothing
        // would give lines and dots some coverage even at width 0.
        if (patterned && V > 0.001) {
            double h = coverage(plan, k, l, V);
            if (h > 0) {
                h = std::min(h, 1.0);
                c.r = c.r + (plan.ink.r - c.r) * h;
                c.g = c.g + (plan.ink.g - c.g) * h;
                c.b = c.b + (plan.ink.b - c.b) * h;
            }
        }
        // The dither lies strictly between 0 and 1 and is added before truncation. A channel of
        // 100.25 becomes 101 in 16 of every 64 pixels and 100 in the rest, while exactly 100 stays
        // 100.
        const double t = dither[l % 8];
        out[0] = checkedInteger<std::uint8_t>(std::min(c.r + t, 255.0));
        out[1] = checkedInteger<std::uint8_t>(std::min(c.g + t, 255.0));
        out[2] = checkedInteger<std::uint8_t>(std::min(c.b + t, 255.0));
    }
}

std::unique_ptr<Plan> makePlan(std::int64_t width, std::int64_t height, double scale, const WashStyle& style,
                               const Lab& base, const Lab& tint) {
    auto plan = std::make_unique<Plan>();
    plan->style = style;
    plan->width = width;
    plan->height = height;
    // A reach below 1 still gets a table up to distance 1, with the part past the reach faded out;
    // a longer reach stretches the table to fit.
    plan->span = std::max(style.reach, 1.0);
    for (int i = 0; i < tableSize; ++i) {
        const double d = plan->span * i / (tableSize - 1);
        const double w = std::min(d / style.reach, 1.0);
        // An S-shaped fall from 1 at the anchor to 0 at the reach, for a positive softness.
        // Halfway it is 0.5, which a softness of 2 lowers to 0.25.
        const double fade = std::pow(1 - w * w * (3 - 2 * w), style.softness);
        plan->fade[static_cast<std::size_t>(i)] = fade;
        plan->colour[static_cast<std::size_t>(i)] = bytesOf(base.mixed(tint, style.strength * fade));
    }
    // The ink is a single colour, further toward the tint than the wash at its strongest; its
    // fading comes from the coverage.
    plan->ink = bytesOf(base.mixed(tint, std::min(style.strength + style.ink, 1.0)));
    std::vector<int> b4 = WashRenderer::bayer(2), b8 = WashRenderer::bayer(3);
    std::copy(b4.begin(), b4.end(), plan->stipple.begin());
    for (std::size_t i = 0; i < 64; ++i) plan->dither[i] = (b8[i] + 0.5) / 64;
    plan->cell = std::max(scale * style.spacing, 1.0);
    // std::max passes a NaN first argument through, so the lower bound above doesn't catch it.
    if (std::isnan(plan->cell)) plan->cell = 1;
    plan->grid = std::max<std::int64_t>(checkedInteger<std::int64_t>(std::round(plan->cell)), 1);
    const double theta = style.angle * std::numbers::pi / 180;
    plan->sine = std::sin(theta);
    plan->cosine = std::cos(theta);
    plan->anchor = point(style.anchor);
    const double dx = 0.5 - plan->anchor.x, dy = 0.5 - plan->anchor.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A centre anchor has length 0 and keeps the defaults, as `distance` handles it separately.
    // For the others, `across` projects the way to the mirrored anchor: about 1.41 from corner to
    // corner.
    if (length > 0) {
        plan->nx = dx / length;
        plan->ny = dy / length;
        plan->across = (1 - 2 * plan->anchor.x) * plan->nx + (1 - 2 * plan->anchor.y) * plan->ny;
    }
    return plan;
}

// Rows handed out one at a time to the calling thread and to helpers on the executor. A helper
// that starts after the last row was taken does nothing, so the caller never waits on a helper
// that has not started.
struct RowShare {
    // Helpers hold the share through a shared_ptr, so a late one can still read `plan` and `next`
    // after render has returned. `pixels` is borrowed from the bitmap and is touched only for a
    // row that was taken.
    std::unique_ptr<Plan> plan;
    std::uint8_t* pixels = nullptr;
    std::size_t bytesPerRow = 0;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;

    void work() {
        for (std::int64_t k = next++; k < plan->height; k = next++) {
            renderRow(*plan, k, pixels + static_cast<std::size_t>(k) * bytesPerRow);
            if (++done == plan->height) {
                // Without the lock, the notification could fall between the waiter's check of
                // `done` and its going to sleep, and be lost.
                std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    }
};

}  // namespace

// Converts sRGB to OKLab: linear light, cone responses, cube roots, then lightness and two colour
// axes. White comes out near (1, 0, 0). Alpha is ignored.
Lab::Lab(const vexo::ui::RGBA& srgb) {
    const double r = linearised(srgb.red), g = linearised(srgb.green), b = linearised(srgb.blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    value = {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
             1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
             0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

vexo::ui::RGBA Lab::srgb() const {
    const auto [L, a, b] = value;
    const double l = std::pow(L + 0.3963377774 * a + 0.2158037573 * b, 3);
    const double m = std::pow(L - 0.1055613458 * a - 0.0638541728 * b, 3);
    const double s = std::pow(L - 0.0894841775 * a - 1.2914855480 * b, 3);
    // Mixed colours can fall outside sRGB, so each channel is cut to the range from 0 to 1, which
    // bytesOf relies on.
    auto channel = [](double c) { return std::min(encoded(std::max(c, 0.0)), 1.0); };
    return {channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), 1};
}

// t = 0 gives this colour and t = 1 the other; t isn't clamped here.
Lab Lab::mixed(const Lab& other, double t) const {
    return {value[0] + (other.value[0] - value[0]) * t, value[1] + (other.value[1] - value[1]) * t,
            value[2] + (other.value[2] - value[2]) * t};
}

namespace WashRenderer {

// Builds the ordered dither matrix of side 2^n, row by row, holding each value from 0 to 4^n - 1
// once. One step gives rows 0 2 and 3 1; the second makes the first row 0 8 2 10.
std::vector<int> bayer(int n) {
    std::vector<int> matrix{0};
    std::size_t size = 1;
    for (int step = 0; step < n; ++step) {
        const std::size_t doubled = size * 2;
        std::vector<int> next(doubled * doubled);
        for (std::size_t r = 0; r < doubled; ++r)
            for (std::size_t c = 0; c < doubled; ++c) {
                const bool lower = r >= size, right = c >= size;
                const int quadrant = lower ? (right ? 1 : 3) : (right ? 2 : 0);
                next[r * doubled + c] = 4 * matrix[(r % size) * size + c % size] + quadrant;
            }
        matrix = std::move(next);
        size = doubled;
    }
    return matrix;
}

// Depends on the cell numbers alone, so a cell gets the same value on whichever thread draws it.
// Unsigned arithmetic wraps, and negative cell numbers are welcome. The result runs from 0 to 1,
// both included.
double cellHash(std::int64_t a, std::int64_t b) {
    std::uint32_t h = static_cast<std::uint32_t>(a) * 374761393u + static_cast<std::uint32_t>(b) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    h ^= h >> 16;
    return h / 4294967295.0;
}

std::optional<WashBitmap> render(std::int64_t width, std::int64_t height, double scale, const WashStyle& style,
                                 const Lab& base, const Lab& tint, vexo::rt::Executor* rows) {
    if (width < 1 || height < 1) return std::nullopt;
    // Rows of 4 × width bytes and width × height pixels, within what the image module accepts.
    if (width > vexo::images::maxPixels / height) return std::nullopt;
    WashBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bytesPerRow = 4 * static_cast<std::size_t>(width);
    try {
        bitmap.pixels.resize(bitmap.bytesPerRow * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    auto share = std::make_shared<RowShare>();
    share->plan = makePlan(width, height, scale, style, base, tint);
    share->pixels = bitmap.pixels.data();
    share->bytesPerRow = bitmap.bytesPerRow;
    if (rows) {
        // At most seven helpers, and fewer for low pictures: a height of 5 asks for four, a height
        // of 1 for none.
        const std::int64_t helpers = std::min<std::int64_t>(height - 1, 7);
        for (std::int64_t i = 0; i < helpers; ++i) rows->execute([share] { share->work(); });
    }
    share->work();
    std::unique_lock lock(share->mutex);
    // The caller has run out of rows to take, but helpers may still be drawing theirs; the bitmap
    // must not leave before they finish.
    share->finished.wait(lock, [&] { return share->done.load() == height; });
    return bitmap;
}

}  // namespace WashRenderer

}  // namespace lacquer
