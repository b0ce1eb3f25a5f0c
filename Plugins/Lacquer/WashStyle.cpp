// The wash style's names, anchor points and JSON form.

#include "WashStyle.h"

#include <array>
#include <utility>

namespace lacquer {

namespace {

using vexo::base::Json;

// Each name table is read in both directions: nameOf turns a case into text for toJSON, readCase
// turns text into a case for fromJSON. A new case needs a row, and the array size must equal the
// number of rows, since a spare row would be value-initialized and pair an empty name with the
// enum's first case. Changing a text makes styles saved under the old one fall back to the
// default.
constexpr std::array<std::pair<WashStyle::Shape, std::string_view>, 3> shapeNames{{
    {WashStyle::Shape::flat, "flat"},
    {WashStyle::Shape::linear, "linear"},
    {WashStyle::Shape::glow, "glow"},
}};

constexpr std::array<std::pair<WashStyle::Anchor, std::string_view>, 9> anchorNames{{
    {WashStyle::Anchor::topLeft, "topLeft"},
    {WashStyle::Anchor::top, "top"},
    {WashStyle::Anchor::topRight, "topRight"},
    {WashStyle::Anchor::left, "left"},
    {WashStyle::Anchor::center, "center"},
    {WashStyle::Anchor::right, "right"},
    {WashStyle::Anchor::bottomLeft, "bottomLeft"},
    {WashStyle::Anchor::bottom, "bottom"},
    {WashStyle::Anchor::bottomRight, "bottomRight"},
}};

constexpr std::array<std::pair<WashStyle::Pattern, std::string_view>, 7> patternNames{{
    {WashStyle::Pattern::none, "none"},
    {WashStyle::Pattern::stipple, "stipple"},
    {WashStyle::Pattern::grain, "grain"},
    {WashStyle::Pattern::hatch, "hatch"},
    {WashStyle::Pattern::waves, "waves"},
    {WashStyle::Pattern::cross, "cross"},
    {WashStyle::Pattern::halftone, "halftone"},
}};

// E is deduced from both the table and the value, so pairing a value with another enum's table
// does not compile.
template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [candidate, text] : names)
        if (candidate == value) return text;
    // Reached when no row holds the value. toJSON then writes an empty string, which readCase
    // answers with the fallback.
    return {};
}

// The named case, or `fallback` for a member that is missing, not a string or no case's name.
template <class E, std::size_t N>
E readCase(const Json& object, std::string_view key, const std::array<std::pair<E, std::string_view>, N>& names,
           E fallback) {
    // asString is asked only once the member is found, so a null text covers both a missing key
    // and a value of another kind.
    const Json* member = object.find(key);
    const std::string* text = member ? member->asString() : nullptr;
    if (!text) return fallback;
    // The match is exact, letter case included: "topLeft" is found, while "TopLeft" gives the
    // fallback.
    for (const auto& [candidate, name] : names)
        if (name == *text) return candidate;
    return fallback;
}

// The member as a number; `fallback` when missing or null. Any other kind fails the decode.
double readNumber(const Json& object, std::string_view key, double fallback) {
    // Ranges are not checked here: a reach of 50 arrives in the style as 50.
    std::optional<double> value = vexo::decodeOptionalField<double>(object, key);
    return value.value_or(fallback);
}

}  // namespace

UnitPoint point(WashStyle::Anchor anchor) {
    // Without a default label, compilers that check enum switches can point out a case that was
    // added and not handled here.
    switch (anchor) {
    // y grows upward, whereas WashBitmap stores its rows from the top. An anchor at y = 1
    // therefore belongs to row 0, and code using both has to flip y.
    case WashStyle::Anchor::topLeft: return {0, 1};
    case WashStyle::Anchor::top: return {0.5, 1};
    case WashStyle::Anchor::topRight: return {1, 1};
    case WashStyle::Anchor::left: return {0, 0.5};
    case WashStyle::Anchor::center: return {0.5, 0.5};
    case WashStyle::Anchor::right: return {1, 0.5};
    case WashStyle::Anchor::bottomLeft: return {0, 0};
    case WashStyle::Anchor::bottom: return {0.5, 0};
    case WashStyle::Anchor::bottomRight: return {1, 0};
    }
    // Only a value outside the named cases gets here; it is given the bottom edge, the same point
    // as the style's default anchor.
    return {0.5, 0};
}

// The returned views point at string literals, so they stay valid for the life of the program.
std::string_view toString(WashStyle::Shape shape) { return nameOf(shapeNames, shape); }
std::string_view toString(WashStyle::Anchor anchor) { return nameOf(anchorNames, anchor); }
std::string_view toString(WashStyle::Pattern pattern) { return nameOf(patternNames, pattern); }

Json toJSON(const WashStyle& style) {
    // These keys must stay the same as those in fromJSON. A key renamed on one side alone raises
    // no error, because a missing member reads as its default.
    return vexo::JSONObjectWriter()
        .field("shape", std::string(toString(style.shape)))
        .field("anchor", std::string(toString(style.anchor)))
        .field("strength", style.strength)
        .field("reach", style.reach)
        .field("softness", style.softness)
        .field("pattern", std::string(toString(style.pattern)))
        .field("spacing", style.spacing)
        .field("angle", style.angle)
        .field("weight", style.weight)
        .field("jitter", style.jitter)
        .field("ink", style.ink)
        .field("cardOpacity", style.cardOpacity)
        .field("cardTint", style.cardTint)
        .field("headerTint", style.headerTint)
        .field("borderTint", style.borderTint)
        .finish();
}

void fromJSON(const Json& json, WashStyle& out) {
    if (!json.asObject()) throw vexo::DecodingError::typeMismatch("an object");
    // Fallbacks come from the struct's own initializers, so {"shape": "glow"} gives a glow with
    // anchor bottom, strength 0.04 and the other defaults.
    const WashStyle defaults;
    WashStyle style;
    style.shape = readCase(json, "shape", shapeNames, defaults.shape);
    style.anchor = readCase(json, "anchor", anchorNames, defaults.anchor);
    style.strength = readNumber(json, "strength", defaults.strength);
    style.reach = readNumber(json, "reach", defaults.reach);
    style.softness = readNumber(json, "softness", defaults.softness);
    style.pattern = readCase(json, "pattern", patternNames, defaults.pattern);
    style.spacing = readNumber(json, "spacing", defaults.spacing);
    style.angle = readNumber(json, "angle", defaults.angle);
    style.weight = readNumber(json, "weight", defaults.weight);
    style.jitter = readNumber(json, "jitter", defaults.jitter);
    style.ink = readNumber(json, "ink", defaults.ink);
    style.cardOpacity = readNumber(json, "cardOpacity", defaults.cardOpacity);
    style.cardTint = readNumber(json, "cardTint", defaults.cardTint);
    style.headerTint = readNumber(json, "headerTint", defaults.headerTint);
    style.borderTint = readNumber(json, "borderTint", defaults.borderTint);
    // Assigned only after every field was read: a readNumber that throws, even on the last key,
    // leaves the caller's style as it was.
    out = style;
}

}  // namespace lacquer
