// The seven Markdown rules and their colours.

#include "MarkdownStyle.h"

#include "Kit/AppearanceCenter.h"

#include "UI/EditableTextView.h"

#include "Base/Regex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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
    // The runs are worked out here and set in one step: adding attributes match by match would
    // split and merge the storage's runs thousands of times on a long prompt.
    const std::vector<std::int64_t> offsets = utf16Offsets(utf8);
    const std::int64_t length = storage.length();
    struct Painted {
        std::vector<vexo::ui::TextRange> ranges;
        vexo::ui::TextAttributes attributes;
    };
    std::vector<Painted> painted;
    std::vector<std::int64_t> cuts{0, length};
    for (const Rule& rule : rules()) {
        std::vector<vexo::base::RegexMatch> matches;
        try {
            matches = rule.pattern.allMatches(utf8);
        } catch (const vexo::base::RegexError&) {
            continue;  // too slow on this text: this pass goes without the rule
        }
        Painted rulePaint{{}, paint(rule.paint, appearance)};
        for (const vexo::base::RegexMatch& match : matches) {
            const std::int64_t begin = std::min(offsets[match.span().begin], length);
            const std::int64_t end = std::min(offsets[match.span().end], length);
            if (begin >= end) continue;
            rulePaint.ranges.push_back({begin, end - begin});
            cuts.push_back(begin);
            cuts.push_back(end);
        }
        painted.push_back(std::move(rulePaint));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // Which rules paint each stretch between cuts; the attributes of each mix are made once, later
    // rules winning.
    std::vector<std::uint8_t> mixes(cuts.size() - 1, 0);
    for (std::size_t rule = 0; rule < painted.size(); ++rule)
        for (const vexo::ui::TextRange& range : painted[rule].ranges)
            for (auto at = std::lower_bound(cuts.begin(), cuts.end(), range.location); *at < range.end(); ++at)
                mixes[static_cast<std::size_t>(at - cuts.begin())] |= static_cast<std::uint8_t>(1u << rule);
    // A text meets only a few mixes: a short list beats a table of all 128.
    std::vector<std::pair<std::uint8_t, vexo::ui::TextAttributes>> made;
    auto attributes = [&](std::uint8_t mix) -> const vexo::ui::TextAttributes& {
        for (const auto& [known, value] : made)
            if (known == mix) return value;
        vexo::ui::TextAttributes value = base(appearance);
        for (std::size_t rule = 0; rule < painted.size(); ++rule)
            if (mix & (1u << rule)) value.add(painted[rule].attributes);
        made.reserve(128);  // references handed out stay valid
        return made.emplace_back(mix, std::move(value)).second;
    };

    vexo::ui::TextStorage::Contents contents{storage.units(), {}};
    std::optional<std::uint8_t> last;
    for (std::size_t i = 0; i < mixes.size(); ++i) {
        const std::int64_t size = cuts[i + 1] - cuts[i];
        if (last && (*last == mixes[i] || contents.runs.back().second == attributes(mixes[i]))) {
            contents.runs.back().first += size;
            continue;
        }
        contents.runs.emplace_back(size, attributes(mixes[i]));
        last = mixes[i];
    }
    storage.setContents(std::move(contents));
}

void MarkdownStyle::apply(vexo::ui::EditableTextView& text, const vexo::Appearance& appearance) {
    apply(text.textStorage(), text.string(), appearance);
    text.typingAttributes = base(appearance);
}

}  // namespace cuebook
