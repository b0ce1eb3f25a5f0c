// Font specs, their resolution to view and native fonts, and the replaceable font catalog.

#include "UI/Font.h"

#include <array>
#include <mutex>
#include <utility>

namespace vexo::ui {

namespace {

// A FontSpec becomes either a view font through font or a native font through nsFont, and both ask
// the current font catalog about named families. That catalog sits in one slot shared by the whole
// process, guarded by a mutex and exchanged for a time by a Replacement. The name tables are
// indexed by enumerator value, so their order must follow the enums.
constexpr std::array<std::string_view, 5> weightNames{"light", "regular", "medium", "semibold", "bold"};
constexpr std::array<std::string_view, 3> designNames{"standard", "monospaced", "rounded"};

std::mutex catalogMutex;
// Returns a reference to the slot itself, so the caller must hold catalogMutex for as long as it
// reads or writes it. The fontconfig catalog is fetched on the first call.
std::shared_ptr<const FontCatalog>& catalogSlot() {
    static std::shared_ptr<const FontCatalog> slot = FontCatalog::fontconfig();
    return slot;
}

}  // namespace

std::string_view toString(FontWeight weight) { return weightNames[static_cast<std::size_t>(weight)]; }

// The position of the matching name becomes the weight. The comparison is exact, and unknown text
// gives nothing.
std::optional<FontWeight> fontWeightFromString(std::string_view text) {
    for (std::size_t i = 0; i < weightNames.size(); ++i)
        if (weightNames[i] == text) return static_cast<FontWeight>(i);
    return std::nullopt;
}

int cssWeight(FontWeight weight) {
    static constexpr std::array<int, 5> values{300, 400, 500, 600, 700};
    return values[static_cast<std::size_t>(weight)];
}

Font Font::system(double size, FontWeight weight, Design design) { return Font{size, weight, design, {}}; }

Font Font::custom(std::string family, double size, FontWeight weight) {
    return Font{size, weight, Design::standard, std::move(family)};
}

std::string_view toString(Font::Design design) {
    // Font::Design has a serif entry that FontSpec::Design lacks, hence a table apart from
    // designNames.
    static constexpr std::array<std::string_view, 4> names{"standard", "monospaced", "rounded", "serif"};
    return names[static_cast<std::size_t>(design)];
}

FontCatalog::~FontCatalog() = default;

std::shared_ptr<const FontCatalog> FontCatalog::current() {
    std::lock_guard lock(catalogMutex);
    // Returns a shared copy made under the lock, so a caller can go on using its catalog after the
    // slot has been given another.
    return catalogSlot();
}

FontCatalog::Replacement::Replacement(std::shared_ptr<const FontCatalog> catalog) {
    std::lock_guard lock(catalogMutex);
    // The former catalog is kept for the destructor to put back. Nested replacements must
    // therefore end in reverse order, or the last one destroyed would restore a catalog whose own
    // replacement is already over.
    previous_ = std::exchange(catalogSlot(), std::move(catalog));
}

FontCatalog::Replacement::~Replacement() {
    std::lock_guard lock(catalogMutex);
    catalogSlot() = std::move(previous_);
}

std::string_view toString(FontSpec::Design design) { return designNames[static_cast<std::size_t>(design)]; }

std::optional<FontSpec::Design> fontDesignFromString(std::string_view text) {
    for (std::size_t i = 0; i < designNames.size(); ++i)
        if (designNames[i] == text) return static_cast<FontSpec::Design>(i);
    return std::nullopt;
}

FontSpec FontSpec::serif(double size, Weight weight) {
    FontSpec spec(size, weight);
    spec.family = std::string(serifFamily);
    return spec;
}

FontSpec FontSpec::withWeight(Weight newWeight) const {
    FontSpec spec = *this;
    spec.weight = newWeight;
    return spec;
}

// Monospaced wins over any family, and the serif family name selects the serif design. Another
// family is used only if the catalog lists it; otherwise the system font takes its place and keeps
// a rounded design.
Font FontSpec::font() const {
    if (design == Design::monospaced) return Font::system(size, weight, Font::Design::monospaced);
    Font::Design viewDesign = design == Design::rounded ? Font::Design::rounded : Font::Design::standard;
    if (family) {
        if (*family == serifFamily) return Font::system(size, weight, Font::Design::serif);
        if (FontCatalog::current()->listsFamily(*family)) return Font::custom(*family, size, weight);
    }
    return Font::system(size, weight, viewDesign);
}

NativeFont FontSpec::nsFont() const {
    if (design == Design::monospaced) return {NativeFont::Kind::monospacedSystem, size, weight, {}};
    if (family) {
        if (*family == serifFamily) return {NativeFont::Kind::serifSystem, size, weight, {}};
        auto resolved = FontCatalog::current()->resolvedFamily(*family, weight);
        // Matching may answer with a substitute family, so the named font is used only when the
        // answer is the very name requested. Otherwise the plain system font is returned, and the
        // rounded design counts only when no family is set.
        if (resolved && *resolved == *family) return {NativeFont::Kind::named, size, weight, *resolved};
        return {NativeFont::Kind::system, size, weight, {}};
    }
    if (design == Design::rounded) return {NativeFont::Kind::roundedSystem, size, weight, {}};
    return {NativeFont::Kind::system, size, weight, {}};
}

}  // namespace vexo::ui

std::size_t std::hash<vexo::ui::FontSpec>::operator()(const vexo::ui::FontSpec& spec) const noexcept {
    std::size_t hash = std::hash<double>()(spec.size);
    // Each step depends on the hash so far, so the same numbers in different fields tend to give
    // different results.
    auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    mix(static_cast<std::size_t>(spec.weight));
    mix(static_cast<std::size_t>(spec.design));
    // A missing family still mixes in a fixed value, so specs without one hash alike.
    mix(spec.family ? std::hash<std::string>()(*spec.family) : 0x5eed);
    return hash;
}
