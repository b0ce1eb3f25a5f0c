#pragma once

// The wash renderer: a pure function from a style, a base colour (the window background) and a
// wash colour (the project tint) to one opaque bitmap the size of a window's backdrop in device
// pixels. The fade is computed per pixel through tables of 2048 distances with the colours mixed
// in Oklab; an ink pattern is laid over it with per-cell randomness, and an 8 × 8 ordered dither
// hides banding when the channels are cut to 8 bits. Any thread; it shares nothing.

#include "WashStyle.h"

#include "UI/Color.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace vexo::rt {
class Executor;
}

namespace lacquer {

// A colour in the Oklab perceptual colour space; alpha is not kept.
struct Lab {
    std::array<double, 3> value{};

    Lab() = default;
    Lab(double L, double a, double b) : value{L, a, b} {}
    // From sRGB components (alpha ignored).
    explicit Lab(const vexo::ui::RGBA& srgb);
    // Back to sRGB components in 0 ... 1, alpha 1.
    vexo::ui::RGBA srgb() const;
    // This colour plus (other − this) × t, component by component.
    Lab mixed(const Lab& other, double t) const;

    friend bool operator==(const Lab&, const Lab&) = default;
};

// The value as an integer of type T: NaN gives 0, anything beyond T's range its nearest end, and
// the fraction is dropped. Every conversion of a computed double to an integer in the wash goes
// through here, so no style, however odd, makes one undefined.
template <class T>
T checkedInteger(double value) {
    static_assert(std::is_integral_v<T>);
    if (std::isnan(value)) return 0;
    // The range's ends as doubles: the lowest is a power of two (exact); above the largest
    // double that is below 2^bits the value is clamped.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double beyond = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (value <= lowest) return std::numeric_limits<T>::lowest();
    if (value >= beyond) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Pixels, four bytes each: red, green, blue and a fourth byte that is never written (the picture
// is opaque), rows from the top, `bytesPerRow` apart; sRGB.
struct WashBitmap {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;
};

namespace WashRenderer {

// The factor applied to vertical distances by the glow shape.
inline constexpr double aspect = 0.8;

// The Bayer matrix of size 2^n × 2^n, row after row.
std::vector<int> bayer(int n);
// The cell hash of two cell indices (reduced modulo 2^32), in 0 ... 1.
double cellHash(std::int64_t a, std::int64_t b);

// The wash for a backdrop of `width` × `height` device pixels at `scale` pixels per point, or
// nothing when the bitmap cannot be made (an empty size, one whose rows or bytes cannot be
// represented or exceed the image module's limit, or memory that cannot be had). When `rows` is
// given, the rows are shared between the calling thread and that executor's threads.
std::optional<WashBitmap> render(std::int64_t width, std::int64_t height, double scale, const WashStyle& style,
                                 const Lab& base, const Lab& tint, vexo::rt::Executor* rows = nullptr);

}  // namespace WashRenderer

}  // namespace lacquer
