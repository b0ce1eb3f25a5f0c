// The wash style's JSON form: what falls back to a default, what fails the whole decode.

#include "WashStyle.h"

#include "Kit/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace lacquer {
namespace {

// Turns JSON text into a style, or into nothing when the decoder throws its decoding error, so
// that tests can compare success and failure as plain values; other exceptions pass through. The
// tests decode hand-written text, then encode styles and read them back.
std::optional<WashStyle> decoded(const std::string& text) {
    try {
        return vexo::decodeJSON<WashStyle>(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const vexo::DecodingError&) {
        return std::nullopt;
    }
}

TEST(WashStyle, DecodesMissingNullAndUnknownValuesAsDefaults) {
    WashStyle glow;
    glow.shape = WashStyle::Shape::glow;
    struct Case {
        const char* json;
        std::optional<WashStyle> style;
    };
    // Enumerated fields fall back to the default on an unknown name or a wrong type, while a
    // number of the wrong type fails the decode. Null counts as missing, and unknown keys are
    // skipped.
    const Case cases[] = {
        {"{}", WashStyle()},
        {R"({"shape":"glow","pattern":"plaid"})", glow},
        {R"({"anchor":3})", WashStyle()},
        {R"({"strength":null})", WashStyle()},
        {R"({"strength":"0.04"})", std::nullopt},
        {R"({"reach":true})", std::nullopt},
        {R"([])", std::nullopt},
        {R"({"other":1,"spacing":8})", [] {
             WashStyle s;
             s.spacing = 8;
             return s;
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(c.json), c.style) << c.json;
}

TEST(WashStyle, WritesEveryFieldAndReadsItBack) {
    vexo::Data bytes = vexo::encodeJSON(WashStyle());
    std::string text(bytes.begin(), bytes.end());
    for (const char* key : {"shape", "anchor", "strength", "reach", "softness", "pattern", "spacing", "angle", "weight",
                            "jitter", "ink", "cardOpacity", "cardTint", "headerTint", "borderTint"})
        EXPECT_NE(text.find(std::string("\"") + key + "\":"), std::string::npos) << key;
    EXPECT_NE(text.find(R"("pattern":"waves")"), std::string::npos);
    EXPECT_EQ(decoded(text), WashStyle());

    // The defaults alone would survive a reader that ignored its input, so this style differs in
    // three fields.
    WashStyle odd;
    odd.anchor = WashStyle::Anchor::topRight;
    odd.pattern = WashStyle::Pattern::halftone;
    odd.reach = 0.35;
    vexo::Data oddBytes = vexo::encodeJSON(odd);
    EXPECT_EQ(decoded(std::string(oddBytes.begin(), oddBytes.end())), odd);
}

TEST(WashStyle, ComparesEveryField) {
    WashStyle a, b;
    b.borderTint = 0.05;
    EXPECT_NE(a, b);
    // 0.04 is the default, so the two are equal again.
    b.borderTint = 0.04;
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace lacquer
