// The seven Markdown rules and their colours.

#include "MarkdownStyle.h"

#include "Kit/AppearanceCenter.h"

#include "UI/EditableTextView.h"

#include "Base/Regex.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cuebook {

namespace {

enum class Paint { bullet, link, code, heading, fence, front, strong };

struct Rule {
    vexo::base::Regex pattern;
    Paint paint;
};

vexo::base::RegexOptions lines(bool dotAll = false) {
    return {.anchorsMatchLines = true, .dotMatchesLineSeparators = dotAll};
}

// In the order they are applied: a later rule's colour wins where two meet.
const std::array<Rule, 7>& rules() {
    static const std::array<Rule, 7> made{{
        {vexo::base::Regex(R"(^\s*(?:[-*]|\d+\.) )", lines()), Paint::bullet},
        {vexo::base::Regex(R"(\*\*[^*\n]+\*\*)"), Paint::strong},
        {vexo::base::Regex(R"(\[[^\]\n]+\]\([^)\n]+\))"), Paint::link},
        {vexo::base::Regex(R"(`[^`\n]+`)"), Paint::code},
        {vexo::base::Regex(R"(^#{1,6} .*$)", lines()), Paint::heading},
        {vexo::base::Regex(R"(^```.*?^```[^\n]*$)", lines(true)), Paint::fence},
        {vexo::base::Regex(R"(\A---\n.*?\n---$)", lines(true)), Paint::front},
    }};
    return made;
}

vexo::ui::TextAttributes paint(Paint paint, const vexo::Appearance& a) {
    using vexo::vexoOpacity;
    switch (paint) {
    case Paint::bullet: return {.foregroundColor = vexoOpacity(a.colors.text, 0.45)};
    case Paint::strong: return {.font = MarkdownStyle::bold()};
    case Paint::link: return {.foregroundColor = a.palette.blue};
    case Paint::code: return {.foregroundColor = a.palette.cyan};
    case Paint::heading: return {.font = MarkdownStyle::bold(), .foregroundColor = a.palette.yellow};
    case Paint::fence: return {.foregroundColor = vexoOpacity(a.colors.text, 0.75)};
    case Paint::front: return {.foregroundColor = vexoOpacity(a.colors.text, 0.45)};
    }
    return {};
}

// UTF-16 positions of every UTF-8 byte offset (continuation bytes share their scalar's start).
std::vector<std::int64_t> utf16Offsets(std::string_view utf8) {
    std::vector<std::int64_t> offsets(utf8.size() + 1);
    std::int64_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        offsets[i] = units;
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    offsets[utf8.size()] = units;
    return offsets;
}

}  // namespace

const vexo::ui::Font& MarkdownStyle::font() {
    static const vexo::ui::Font made =
        vexo::ui::Font::system(13, vexo::ui::FontWeight::regular, vexo::ui::Font::Design::monospaced);
    return made;
}

const vexo::ui::Font& MarkdownStyle::bold() {
    static const vexo::ui::Font made =
        vexo::ui::Font::system(13, vexo::ui::FontWeight::semibold, vexo::ui::Font::Design::monospaced);
    return made;
}

std::vector<const vexo::base::Regex*> MarkdownStyle::patterns() {
    std::vector<const vexo::base::Regex*> all;
    for (const Rule& rule : rules()) all.push_back(&rule.pattern);
    return all;
}

vexo::ui::TextAttributes MarkdownStyle::base(const vexo::Appearance& appearance) {
    return {.font = font(), .foregroundColor = appearance.colors.text, .paragraphStyle = vexo::ui::ParagraphStyle{3}};
}

void MarkdownStyle::apply(vexo::ui::TextStorage& storage, std::string_view utf8, const vexo::Appearance& appearance) {
    const std::vector<std::int64_t> offsets = utf16Offsets(utf8);
    storage.beginEditing();
    storage.setAttributes(base(appearance), {0, storage.length()});
    for (const Rule& rule : rules()) {
        std::vector<vexo::base::RegexMatch> matches;
        try {
            matches = rule.pattern.allMatches(utf8);
        } catch (const vexo::base::RegexError&) {
            continue;  // too slow on this text: this pass goes without the rule
        }
        const vexo::ui::TextAttributes added = paint(rule.paint, appearance);
        for (const vexo::base::RegexMatch& match : matches) {
            const vexo::base::TextSpan span = match.span();
            storage.addAttributes(added, {offsets[span.begin], offsets[span.end] - offsets[span.begin]});
        }
    }
    storage.endEditing();
}

void MarkdownStyle::apply(vexo::ui::EditableTextView& text, const vexo::Appearance& appearance) {
    apply(text.textStorage(), text.string(), appearance);
    text.typingAttributes = base(appearance);
}

}  // namespace cuebook
