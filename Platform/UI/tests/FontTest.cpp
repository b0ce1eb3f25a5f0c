/*
 * Checks how a FontSpec turns into two fonts, the Font that views use and the NativeFont, which
 * follow different rules for the same family. A fixed catalog answers for the installed fonts in
 * the table test, so its results don't depend on the machine. The last test asks fontconfig itself
 * and needs at least one font to be installed.
 */
#include "UI/Font.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <memory>

using namespace vexo::ui;

namespace {

// Two installed families; listing ignores letter case, resolving keeps the installed name.
class FixedCatalog final : public FontCatalog {
public:
    bool listsFamily(std::string_view family) const override { return installed(family).has_value(); }
    // Always gives a name: the installed spelling, or "Fallback Sans" for an unknown family. A
    // caller learns that a family is missing only by comparing the answer with what it asked for.
    // The weight plays no part.
    std::optional<std::string> resolvedFamily(std::string_view family, FontWeight) const override {
        return installed(family).value_or("Fallback Sans");
    }

private:
    static std::optional<std::string> installed(std::string_view family) {
        for (std::string name : {"Inter", "Fira Code"}) {
            // Equal lengths are needed before the loop below, which uses one index for both
            // strings.
            if (name.size() != family.size()) continue;
            bool same = true;
            // The casts matter because std::tolower is undefined for negative values, which a
            // plain char can hold.
            for (std::size_t i = 0; i < name.size(); ++i)
                same = same && std::tolower(static_cast<unsigned char>(name[i])) ==
                                   std::tolower(static_cast<unsigned char>(family[i]));
            if (same) return name;
        }
        return std::nullopt;
    }
};

// Size and weight are the same for every case, so the cases differ only in design and family.
FontSpec fontSpec(FontSpec::Design design, std::optional<std::string> family) {
    FontSpec result(14, FontWeight::semibold, design);
    result.family = std::move(family);
    return result;
}

}  // namespace

TEST(Font, ViewAndNativeResolutionFollowTheirOwnRules) {
    // Kept in a named local so that it lasts through the loop below; what the table expects of
    // "Inter" and "inter" rests on FixedCatalog.
    FontCatalog::Replacement catalog(std::make_shared<FixedCatalog>());
    using D = FontSpec::Design;
    using K = NativeFont::Kind;
    struct Case {
        const char* name;
        FontSpec spec;
        Font view;
        NativeFont native;
    };
    // For views, monospaced wins over any family, then "serif", then a listed family as spelled in
    // the spec, and last the design alone. The native font also wants the resolved name to equal
    // the requested one: "inter" resolves to "Inter", so it becomes the plain system font. A
    // missing family loses the rounded design there too.
    const Case cases[] = {
        {"plain", fontSpec(D::standard, {}), Font::system(14, FontWeight::semibold), {K::system, 14, FontWeight::semibold, ""}},
        {"rounded", fontSpec(D::rounded, {}), Font::system(14, FontWeight::semibold, Font::Design::rounded),
         {K::roundedSystem, 14, FontWeight::semibold, ""}},
        {"monospaced ignores an installed family", fontSpec(D::monospaced, "Inter"),
         Font::system(14, FontWeight::semibold, Font::Design::monospaced),
         {K::monospacedSystem, 14, FontWeight::semibold, ""}},
        {"serif with the rounded design", fontSpec(D::rounded, "serif"),
         Font::system(14, FontWeight::semibold, Font::Design::serif), {K::serifSystem, 14, FontWeight::semibold, ""}},
        {"installed family", fontSpec(D::standard, "Inter"), Font::custom("Inter", 14, FontWeight::semibold),
         {K::named, 14, FontWeight::semibold, "Inter"}},
        {"listed in other letter case: view only", fontSpec(D::standard, "inter"),
         Font::custom("inter", 14, FontWeight::semibold), {K::system, 14, FontWeight::semibold, ""}},
        {"missing family keeps rounded for views only", fontSpec(D::rounded, "Nowhere Grotesk"),
         Font::system(14, FontWeight::semibold, Font::Design::rounded), {K::system, 14, FontWeight::semibold, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.spec.font(), c.view);
        EXPECT_EQ(c.spec.nsFont(), c.native);
    }
    EXPECT_FALSE(Font::custom("Inter", 12).scalesWithText());
    EXPECT_TRUE(Font::system(12).scalesWithText());
}

TEST(Font, SpecsCompareAndHashOverAllFourFields) {
    FontSpec plain(13, FontWeight::regular);
    FontSpec named = plain;
    named.family = "Inter";
    EXPECT_NE(plain, named);
    EXPECT_EQ(FontSpec::serif(15, FontWeight::bold), FontSpec::serif(15, FontWeight::bold));
    // Serif is stored as a family name, not as a design, which is why the table above can combine
    // it with rounded.
    EXPECT_EQ(FontSpec::serif(15, FontWeight::bold).family, std::optional<std::string>("serif"));
    // Unequal values may share a hash in general; this pair differs only in family, so it shows
    // that the family enters the hash.
    EXPECT_NE(std::hash<FontSpec>()(plain), std::hash<FontSpec>()(named));
    FontSpec heavier = named.withWeight(FontWeight::bold);
    EXPECT_EQ(heavier.weight, FontWeight::bold);
    EXPECT_EQ(heavier.family, named.family);
    EXPECT_EQ(fontWeightFromString("semibold"), FontWeight::semibold);
    // Weight names are matched with their letter case, and an unknown name gives nullopt, not a
    // default.
    EXPECT_EQ(fontWeightFromString("Semibold"), std::nullopt);
    EXPECT_EQ(fontDesignFromString("monospaced"), FontSpec::Design::monospaced);
}

TEST(Font, FontconfigKnowsWhatIsInstalled) {
    auto catalog = FontCatalog::fontconfig();
    // "sans-serif" is a generic name, so the answer is some concrete family, and that family must
    // itself be listed.
    auto sans = catalog->resolvedFamily("sans-serif", FontWeight::regular);
    ASSERT_TRUE(sans.has_value()) << "fontconfig resolves no font at all";
    EXPECT_TRUE(catalog->listsFamily(*sans));
    EXPECT_FALSE(catalog->listsFamily("No Such Family 7f3a"));
    // The font a missing family resolves to is some other family, so the native font falls back.
    EXPECT_NE(catalog->resolvedFamily("No Such Family 7f3a", FontWeight::regular),
              std::optional<std::string>("No Such Family 7f3a"));
}
