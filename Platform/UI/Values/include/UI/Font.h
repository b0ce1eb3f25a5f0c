#pragma once

// Fonts: `FontSpec`, the theme's description of a font (size, weight, design, optional family),
// and its two resolutions: `Font`, the font declarative views draw text with, and `NativeFont`,
// the font native views use (the stand-in for the platform's font objects). Whether a named
// family is installed comes from the `FontCatalog` (fontconfig by default). Plain values; the
// catalog may be asked from any thread.

#include "UI/Export.h"
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::ui {

enum class FontWeight : unsigned char { light, regular, medium, semibold, bold };
std::string_view toString(FontWeight weight);
std::optional<FontWeight> fontWeightFromString(std::string_view text);
// The CSS weight (300 to 700).
int cssWeight(FontWeight weight);

// The font that declarative views draw text with.
struct Font {
    enum class Design : unsigned char { standard, monospaced, rounded, serif };

    double size = 13;
    FontWeight weight = FontWeight::regular;
    Design design = Design::standard;
    // An installed family drawn at a fixed size (it does not follow the user's text size); nothing
    // for the system font in `design`.
    std::optional<std::string> family;

    static Font system(double size, FontWeight weight = FontWeight::regular, Design design = Design::standard);
    // A custom font of an installed family at a fixed size.
    static Font custom(std::string family, double size, FontWeight weight = FontWeight::regular);
    bool scalesWithText() const { return !family.has_value(); }
    friend bool operator==(const Font&, const Font&) = default;
};
std::string_view toString(Font::Design design);

// The font native views draw with.
struct NativeFont {
    enum class Kind : unsigned char { system, monospacedSystem, serifSystem, roundedSystem, named };

    Kind kind = Kind::system;
    double pointSize = 13;
    FontWeight weight = FontWeight::regular;
    std::string familyName;  // for `named`: the family as installed; otherwise empty

    friend bool operator==(const NativeFont&, const NativeFont&) = default;
};

// Which font families are installed.
class VEXO_UI_EXPORT FontCatalog {
public:
    virtual ~FontCatalog();
    // The family has members, matched as the font manager lists families (letter case ignored).
    virtual bool listsFamily(std::string_view family) const = 0;
    // The family name of the font that a descriptor naming `family` with `weight` resolves to,
    // or nothing when no font resolves.
    virtual std::optional<std::string> resolvedFamily(std::string_view family, FontWeight weight) const = 0;

    // The catalog fonts resolve against: fontconfig unless replaced.
    static std::shared_ptr<const FontCatalog> current();
    // Replaces the catalog until the returned guard is destroyed; for tests.
    class Replacement {
    public:
        explicit Replacement(std::shared_ptr<const FontCatalog> catalog);
        ~Replacement();
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;

    private:
        std::shared_ptr<const FontCatalog> previous_;
    };
    static std::shared_ptr<const FontCatalog> fontconfig();
};

struct FontSpec {
    using Weight = FontWeight;
    enum class Design : unsigned char { standard, monospaced, rounded };
    // The family text that selects the system serif design.
    static constexpr std::string_view serifFamily = "serif";

    double size = 13;
    Weight weight = Weight::regular;
    Design design = Design::standard;
    std::optional<std::string> family;

    FontSpec() = default;
    FontSpec(double size, Weight weight, Design design = Design::standard)
        : size(size), weight(weight), design(design) {}

    static FontSpec serif(double size, Weight weight);
    // A copy with another weight; size, design and family kept.
    FontSpec withWeight(Weight weight) const;

    // The view font: a monospaced design ignores the family; "serif" selects the serif design;
    // another family is used when the catalog lists it, else ignored (the design kept).
    Font font() const;
    // The native font: monospaced design first; "serif" the serif system design; another family
    // only when the font it resolves to carries exactly that family name; no family with the
    // rounded design the rounded system font; otherwise the system font.
    NativeFont nsFont() const;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};
std::string_view toString(FontSpec::Design design);
std::optional<FontSpec::Design> fontDesignFromString(std::string_view text);

}  // namespace vexo::ui

template <>
struct std::hash<vexo::ui::FontSpec> {
    std::size_t operator()(const vexo::ui::FontSpec& spec) const noexcept;
};
