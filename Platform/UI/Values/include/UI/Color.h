#pragma once

// Colours of the view layer, the stand-in for the platform's colour objects: fixed sRGB colours,
// the platform's named system colours (each with light, dark and increased-contrast values), and
// dynamic colours that resolve only when drawn, for the drawing appearance's `ColorTraits`. A
// `Color` is a small immutable value; copies share what they hold. Resolution is a pure function
// of the traits (and, for `foreground()`, of the current foreground colour), so any thread may
// resolve a colour that it holds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vexo::ui {

// Concrete sRGB components and opacity, each from 0 to 1.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

// The stand-in for the platform's drawing appearances (the window's look a colour is drawn in).
class NativeAppearance {
public:
    enum class Name : std::uint8_t {
        aqua,
        darkAqua,
        vibrantLight,
        vibrantDark,
        accessibilityHighContrastAqua,
        accessibilityHighContrastDarkAqua,
        accessibilityHighContrastVibrantLight,
        accessibilityHighContrastVibrantDark,
    };

    explicit NativeAppearance(Name name = Name::aqua) : name_(name) {}
    Name name() const { return name_; }
    // The best match for this appearance among `names`: the appearance itself, else for a
    // high-contrast appearance its plain counterpart, else for a vibrant one the aqua of its
    // lightness (going through the same steps); nothing when none of these is listed.
    std::optional<Name> bestMatch(std::span<const Name> names) const;
    friend bool operator==(const NativeAppearance&, const NativeAppearance&) = default;

private:
    Name name_;
};

// What a dynamic colour is resolved for.
struct ColorTraits {
    bool isDark = false;
    // Increased contrast is in effect, by the system setting or by a high-contrast appearance.
    bool increasedContrast = false;

    ColorTraits() = default;
    ColorTraits(bool isDark, bool increasedContrast) : isDark(isDark), increasedContrast(increasedContrast) {}
    // The best match of `appearance` among aqua, dark aqua, high-contrast aqua and high-contrast
    // dark aqua decides: dark for the two dark ones, increased contrast for the two high-contrast
    // ones or when the system asks for it; no match gives light with the system's setting.
    ColorTraits(const NativeAppearance& appearance, bool systemIncreasesContrast);
    friend bool operator==(const ColorTraits&, const ColorTraits&) = default;
};

// The platform's named colours that the system's views draw with.
enum class SystemColor : std::uint8_t {
    clear,
    black,
    white,
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    text,
    separator,
    windowBackground,
    textBackground,
    controlBackground,
    controlAccent,
    link,
    systemRed,
    systemOrange,
    systemYellow,
    systemGreen,
    systemMint,
    systemTeal,
    systemCyan,
    systemBlue,
    systemIndigo,
    systemPurple,
    systemPink,
    systemBrown,
    systemGray,
};

// The platform's name of a system colour ("labelColor", "systemRedColor").
std::string_view toString(SystemColor color);
std::optional<SystemColor> systemColorFromString(std::string_view name);

// `from` moved `fraction` (clamped to 0 ... 1) of the way toward `to`, every component alike.
RGBA blend(const RGBA& from, const RGBA& to, double fraction);

class Color {
public:
    // Clear: black at opacity 0.
    Color();

    // Fixed sRGB colours.
    static Color rgb(double red, double green, double blue, double alpha = 1);
    // A grey of the given white level (0 black, 1 white).
    static Color white(double level, double alpha = 1);
    // A fixed sRGB colour from hexadecimal text: "#ff8000", "ff8000" or "+ff8000" (one leading
    // "#" is dropped; then an optional sign and hexadecimal digits of an unsigned 32-bit value,
    // the top byte ignored). Invalid text gives black. Short forms are not expanded.
    static Color hex(std::string_view text, double alpha = 1);
    // The value `hex` reads from the text, or nothing when the text is invalid.
    static std::optional<std::uint32_t> parseHex(std::string_view text);

    static Color system(SystemColor name);
    static Color clear() { return system(SystemColor::clear); }
    static Color black() { return system(SystemColor::black); }

    // `dark` in dark appearances (high-contrast ones counting with their base), else `light`.
    static Color lightDark(Color light, Color dark);
    // A colour computed from the traits each time it is resolved; the colour `make` returns is
    // resolved for the same traits.
    static Color dynamic(std::function<Color(const ColorTraits&)> make);
    // The foreground colour in effect where the colour is drawn (the label colour when none).
    static Color foreground();

    // This colour resolved, with its opacity replaced by `alpha`.
    Color withAlpha(double alpha) const;
    // This colour resolved, with its opacity multiplied by `factor`.
    Color opacity(double factor) const;

    // This colour moved `fraction` (clamped to 0 ... 1) of the way toward `other`, component by
    // component, opacity included: this × (1 − fraction) + other × fraction. Both are resolved
    // for the traits the blend is resolved for, so a blend of dynamic colours follows the
    // appearance; a blend of two fixed colours is itself fixed.
    Color blended(double fraction, const Color& other) const;

    RGBA resolve(const ColorTraits& traits) const;
    // Resolves a `foreground()` colour against `foreground` (itself resolved with the same traits).
    RGBA resolve(const ColorTraits& traits, const Color* foreground) const;
    // Resolves for a drawing appearance with the system's increase-contrast setting.
    RGBA resolve(const NativeAppearance& appearance, bool systemIncreasesContrast) const;

    // A short description for test messages ("labelColor @0.05", "rgba(1, 0.5, 0, 1)").
    std::string describe() const;

    // Equal when built the same way from equal parts; dynamic colours made by `dynamic` are equal
    // only to copies of themselves.
    friend bool operator==(const Color& a, const Color& b);

private:
    enum class Kind : std::uint8_t { fixed, system, lightDark, dynamic, foreground };
    struct Parts;

    RGBA resolveBase(const ColorTraits& traits, const Color* foreground) const;

    Kind kind_ = Kind::system;
    SystemColor system_ = SystemColor::clear;
    double alphaOverride_ = -1;  // below 0: keep the resolved opacity
    double factor_ = 1;
    // The components of a fixed colour, the pair of a light/dark one, the function of a dynamic one.
    std::shared_ptr<const Parts> parts_;
};

}  // namespace vexo::ui
