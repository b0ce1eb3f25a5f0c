// Colours: construction, hexadecimal text, appearance matching and resolution.

#include "UI/Color.h"

#include "Base/PercentEncoding.h"

#include "SystemColors.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vexo::ui {

// Colours stay descriptions until resolve turns them into RGBA for given traits. The factories set
// a kind and, for fixed, light/dark and dynamic colours, a shared constant Parts in which only the
// members for that kind carry meaning, so copies share it. ColorTraits come from a native
// appearance through bestMatch. resolveBase then chooses by kind, recursing into nested colours,
// and resolve applies the alpha override and the opacity factor to the result.
struct Color::Parts {
    RGBA rgba;
    Color light;
    Color dark;
    std::function<Color(const ColorTraits&)> make;
};

namespace {

using Name = NativeAppearance::Name;

// Lists an appearance first and then its substitutes, best first. Light names end in aqua and dark
// ones in darkAqua, so a chain never crosses from dark to light. The arrays must stay static
// because the returned span only points at them.
std::span<const Name> preferenceChain(Name name) {
    static constexpr std::array aqua{Name::aqua};
    static constexpr std::array darkAqua{Name::darkAqua};
    static constexpr std::array vibrantLight{Name::vibrantLight, Name::aqua};
    static constexpr std::array vibrantDark{Name::vibrantDark, Name::darkAqua};
    static constexpr std::array highAqua{Name::accessibilityHighContrastAqua, Name::aqua};
    static constexpr std::array highDarkAqua{Name::accessibilityHighContrastDarkAqua, Name::darkAqua};
    static constexpr std::array highVibrantLight{Name::accessibilityHighContrastVibrantLight,
                                                 Name::accessibilityHighContrastAqua, Name::vibrantLight, Name::aqua};
    static constexpr std::array highVibrantDark{Name::accessibilityHighContrastVibrantDark,
                                                Name::accessibilityHighContrastDarkAqua, Name::vibrantDark,
                                                Name::darkAqua};
    switch (name) {
    case Name::aqua: return aqua;
    case Name::darkAqua: return darkAqua;
    case Name::vibrantLight: return vibrantLight;
    case Name::vibrantDark: return vibrantDark;
    case Name::accessibilityHighContrastAqua: return highAqua;
    case Name::accessibilityHighContrastDarkAqua: return highDarkAqua;
    case Name::accessibilityHighContrastVibrantLight: return highVibrantLight;
    case Name::accessibilityHighContrastVibrantDark: return highVibrantDark;
    }
    // Reached only by a value outside the enumerators, which is treated as aqua.
    return aqua;
}

}  // namespace

// The outer loop walks the preference chain, so the order of the offered names has no effect. For
// vibrantDark with aqua and darkAqua on offer, vibrantDark is not found and darkAqua is returned.
// The result is empty when no name of the chain is offered.
std::optional<Name> NativeAppearance::bestMatch(std::span<const Name> names) const {
    for (Name preferred : preferenceChain(name_))
        for (Name listed : names)
            if (listed == preferred) return preferred;
    return std::nullopt;
}

ColorTraits::ColorTraits(const NativeAppearance& appearance, bool systemIncreasesContrast) {
    // Offering only these four folds the vibrant appearances into plain ones. The high contrast
    // vibrant dark appearance matches accessibilityHighContrastDarkAqua, so it counts as dark with
    // increased contrast.
    static constexpr std::array names{Name::aqua, Name::darkAqua, Name::accessibilityHighContrastAqua,
                                      Name::accessibilityHighContrastDarkAqua};
    auto match = appearance.bestMatch(names);
    increasedContrast = systemIncreasesContrast;
    // The system setting is stored before this return so that it holds even without a match;
    // isDark then keeps its declared default.
    if (!match) return;
    isDark = *match == Name::darkAqua || *match == Name::accessibilityHighContrastDarkAqua;
    increasedContrast = systemIncreasesContrast || *match == Name::accessibilityHighContrastAqua ||
                        *match == Name::accessibilityHighContrastDarkAqua;
}

std::string_view toString(SystemColor color) { return detail::systemColorValues(color).text; }

// Compares exactly, case included, and gives nothing for an unknown name.
std::optional<SystemColor> systemColorFromString(std::string_view name) {
    for (const auto& row : detail::allSystemColors())
        if (row.text == name) return row.name;
    return std::nullopt;
}

Color::Color() = default;

// Components are stored as given, without clamping.
Color Color::rgb(double red, double green, double blue, double alpha) {
    Color color;
    color.kind_ = Kind::fixed;
    color.parts_ = std::make_shared<const Parts>(Parts{{red, green, blue, alpha}, {}, {}, {}});
    return color;
}

Color Color::white(double level, double alpha) { return rgb(level, level, level, alpha); }

// Accepts one optional '#', then one optional sign, then hexadecimal digits up to the end. Empty
// text, a lone '#' or sign and any other character give no value.
std::optional<std::uint32_t> Color::parseHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : text) {
        int digit = base::hexDigitValue(ch);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checking after each digit keeps the value within 32 bits before the next multiplication,
        // so the 64-bit sum cannot wrap however long the text is. Leading zeros do no harm, while
        // "100000000" fails at its ninth digit.
        if (value > 0xffffffffULL) return std::nullopt;
    }
    // "-0" passes as zero; other negative numbers are refused.
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Text that does not parse becomes black. Only the low 24 bits are used, and alpha comes from the
// argument alone: "#FF8000" gives red 1, green 128/255 (about 0.502) and blue 0.
Color Color::hex(std::string_view text, double alpha) {
    std::uint32_t value = parseHex(text).value_or(0);
    return rgb(((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0, alpha);
}

Color Color::system(SystemColor name) {
    Color color;
    color.kind_ = Kind::system;
    color.system_ = name;
    return color;
}

Color Color::lightDark(Color light, Color dark) {
    Color color;
    color.kind_ = Kind::lightDark;
    color.parts_ = std::make_shared<const Parts>(Parts{{}, std::move(light), std::move(dark), {}});
    return color;
}

// The function is only stored here. It runs at each resolution, and its result is not kept.
Color Color::dynamic(std::function<Color(const ColorTraits&)> make) {
    Color color;
    color.kind_ = Kind::dynamic;
    color.parts_ = std::make_shared<const Parts>(Parts{{}, {}, {}, std::move(make)});
    return color;
}

Color Color::foreground() {
    Color color;
    color.kind_ = Kind::foreground;
    return color;
}

// Mixes each component linearly, alpha included, without weighting the colours by their alpha. The
// fraction is held to 0 through 1, so values beyond give one end. From 0.2 to 0.6 at 0.25 the
// result is 0.2 * 0.75 + 0.6 * 0.25 = 0.3.
RGBA blend(const RGBA& from, const RGBA& to, double fraction) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    auto mix = [f](double a, double b) { return a * (1 - f) + b * f; };
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue), mix(from.alpha, to.alpha)};
}

// Two fixed colours are mixed at once, and the result is again fixed and compares by value. In
// other cases the mix waits for the traits, holding copies of both colours in a dynamic one.
Color Color::blended(double fraction, const Color& other) const {
    auto fixed = [](const Color& color) { return color.kind_ == Kind::fixed; };
    if (fixed(*this) && fixed(other)) {
        // Default traits will do, as a fixed colour ignores them. Going through resolve rather
        // than reading the stored RGBA brings in each side's alpha override and factor.
        RGBA mixed = blend(resolve(ColorTraits{}), other.resolve(ColorTraits{}), fraction);
        return rgb(mixed.red, mixed.green, mixed.blue, mixed.alpha);
    }
    return dynamic([from = *this, to = other, fraction](const ColorTraits& traits) {
        RGBA mixed = blend(from.resolve(traits), to.resolve(traits), fraction);
        return rgb(mixed.red, mixed.green, mixed.blue, mixed.alpha);
    });
}

// Resetting the factor keeps earlier opacity calls from scaling the new alpha: opacity(0.5) then
// withAlpha(0.8) gives 0.8, while the opposite order gives 0.4.
Color Color::withAlpha(double alpha) const {
    Color color = *this;
    color.alphaOverride_ = alpha;
    color.factor_ = 1;
    return color;
}

// Factors multiply, so opacity(0.5) applied twice leaves a quarter of the alpha.
Color Color::opacity(double factor) const {
    Color color = *this;
    color.factor_ *= factor;
    return color;
}

RGBA Color::resolveBase(const ColorTraits& traits, const Color* foreground) const {
    switch (kind_) {
    case Kind::fixed: return parts_->rgba;
    case Kind::system: {
        const auto& row = detail::systemColorValues(system_);
        if (traits.isDark) return traits.increasedContrast ? row.darkIncreased : row.dark;
        return traits.increasedContrast ? row.lightIncreased : row.light;
    }
    // The nested colour goes through resolve, not resolveBase, so its own alpha override and
    // factor count before those of the outer colour.
    case Kind::lightDark: return (traits.isDark ? parts_->dark : parts_->light).resolve(traits, foreground);
    case Kind::dynamic: return parts_->make(traits).resolve(traits, foreground);
    case Kind::foreground:
        // A foreground that is itself Kind::foreground would only refer back to itself, so the
        // label colour stands in. Passing nullptr onward ends the chain in the same way for a
        // foreground reference nested inside the given colour.
        if (foreground && foreground->kind_ != Kind::foreground) return foreground->resolve(traits, nullptr);
        return system(SystemColor::label).resolve(traits);
    }
    return {};
}

RGBA Color::resolve(const ColorTraits& traits, const Color* foreground) const {
    RGBA rgba = resolveBase(traits, foreground);
    // A negative override means none is set. The override replaces the base alpha first, and the
    // factor scales whatever results.
    if (alphaOverride_ >= 0) rgba.alpha = alphaOverride_;
    rgba.alpha *= factor_;
    return rgba;
}

RGBA Color::resolve(const ColorTraits& traits) const { return resolve(traits, nullptr); }

RGBA Color::resolve(const NativeAppearance& appearance, bool systemIncreasesContrast) const {
    return resolve(ColorTraits(appearance, systemIncreasesContrast));
}

// Writes the base colour, then the alpha override and the factor when they are set. Opaque fixed
// red after withAlpha(0.5) and opacity(0.5) reads "rgba(1, 0, 0, 1) @0.5 x0.5".
std::string Color::describe() const {
    std::string text;
    char buffer[96];
    switch (kind_) {
    case Kind::fixed:
        std::snprintf(buffer, sizeof buffer, "rgba(%g, %g, %g, %g)", parts_->rgba.red, parts_->rgba.green,
                      parts_->rgba.blue, parts_->rgba.alpha);
        text = buffer;
        break;
    case Kind::system: text = std::string(toString(system_)); break;
    case Kind::lightDark: text = "light " + parts_->light.describe() + " / dark " + parts_->dark.describe(); break;
    case Kind::dynamic: text = "dynamic"; break;
    case Kind::foreground: text = "foreground"; break;
    }
    if (alphaOverride_ >= 0) {
        std::snprintf(buffer, sizeof buffer, " @%g", alphaOverride_);
        text += buffer;
    }
    if (factor_ != 1) {
        std::snprintf(buffer, sizeof buffer, " x%g", factor_);
        text += buffer;
    }
    return text;
}

// Compares descriptions, not resolved results: opaque red with withAlpha(0.5) differs from the
// same red built with alpha 0.5. Equal parts pointers settle the matter early for copies.
bool operator==(const Color& a, const Color& b) {
    if (a.kind_ != b.kind_ || a.alphaOverride_ != b.alphaOverride_ || a.factor_ != b.factor_) return false;
    switch (a.kind_) {
    case Color::Kind::fixed: return a.parts_ == b.parts_ || a.parts_->rgba == b.parts_->rgba;
    case Color::Kind::system: return a.system_ == b.system_;
    case Color::Kind::lightDark:
        return a.parts_ == b.parts_ || (a.parts_->light == b.parts_->light && a.parts_->dark == b.parts_->dark);
    // Functions cannot be compared, so dynamic colours are equal only when they share the same
    // parts, as copies do.
    case Color::Kind::dynamic: return a.parts_ == b.parts_;
    case Color::Kind::foreground: return true;
    }
    return false;
}

}  // namespace vexo::ui
