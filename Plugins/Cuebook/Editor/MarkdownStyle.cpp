// The seven Markdown rules and their colours.

#include "MarkdownStyle.h"

#include "Kit/AppearanceCenter.h"

#include "UI/EditableTextView.h"

#include "Base/Regex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// UTF-16 positions of UTF-8 byte offsets. Only bytes outside ASCII move them apart (a continuation
// byte adds no unit, a four-byte lead adds two), so only the places after such bytes are kept, each
// with the running difference: a text in ASCII keeps nothing.
class Utf16Offsets {
public:
    explicit Utf16Offsets(std::string_view utf8) {
        std::int64_t shift = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            // Eight ASCII bytes at a time.
            std::uint64_t word;
            while (i + 8 <= utf8.size() && (std::memcpy(&word, utf8.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) i += 8;
            if (i >= utf8.size()) break;
            const auto byte = static_cast<unsigned char>(utf8[i]);
            if ((byte & 0xC0) == 0x80) ++shift;
            else if (byte >= 0xF0) --shift;
            else if (byte < 0x80) continue;
            changes_.push_back({static_cast<std::int64_t>(i) + 1, shift});
        }
    }

    std::int64_t operator()(std::size_t byte) const {
        const auto at = static_cast<std::int64_t>(byte);
        auto after = std::upper_bound(changes_.begin(), changes_.end(), at,
                                      [](std::int64_t place, const Change& change) { return place < change.from; });
        return after == changes_.begin() ? at : at - std::prev(after)->shift;
    }

private:
    struct Change {
        std::int64_t from;   // the byte offset from which
        std::int64_t shift;  // bytes minus units before it
    };
    std::vector<Change> changes_;
};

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
    const Utf16Offsets offsets(utf8);
    const std::int64_t length = storage.length();
    const std::array<Rule, 7>& all = rules();

    // Each rule's ranges, in order and apart, as its pattern found them; a rule too slow on this
    // text paints nothing this pass.
    std::array<std::vector<vexo::ui::TextRange>, 7> ranges;
    for (std::size_t rule = 0; rule < all.size(); ++rule) {
        std::vector<vexo::base::RegexMatch> matches;
        try {
            matches = all[rule].pattern.allMatches(utf8);
        } catch (const vexo::base::RegexError&) {
            continue;
        }
        ranges[rule].reserve(matches.size());
        for (const vexo::base::RegexMatch& match : matches) {
            const std::int64_t begin = std::min(offsets(match.span().begin), length);
            const std::int64_t end = std::min(offsets(match.span().end), length);
            if (begin < end) ranges[rule].push_back({begin, end - begin});
        }
    }

    // The attributes of each mix of rules, made once with later rules winning; mixes that come out
    // alike share one entry, so neighbouring runs differ in their attributes.
    std::vector<vexo::ui::TextAttributes> made;
    std::array<std::int16_t, 128> madeFor;
    madeFor.fill(-1);
    auto attributes = [&](std::uint8_t mix) -> std::int16_t {
        if (madeFor[mix] >= 0) return madeFor[mix];
        vexo::ui::TextAttributes value = base(appearance);
        for (std::size_t rule = 0; rule < all.size(); ++rule)
            if (mix & (1u << rule)) value.add(paint(all[rule].paint, appearance));
        auto same = std::find(made.begin(), made.end(), value);
        if (same == made.end()) same = made.insert(made.end(), std::move(value));
        return madeFor[mix] = static_cast<std::int16_t>(same - made.begin());
    };

    // One sweep over the seven rules' boundaries together, keeping which rules paint the stretch.
    std::vector<std::pair<std::int64_t, std::int16_t>> runs;
    std::array<std::size_t, 7> next{};
    std::uint8_t mix = 0;
    for (std::int64_t at = 0; at < length;) {
        std::int64_t boundary = length;
        for (std::size_t rule = 0; rule < all.size(); ++rule) {
            if (mix & (1u << rule)) boundary = std::min(boundary, ranges[rule][next[rule]].end());
            else if (next[rule] < ranges[rule].size()) boundary = std::min(boundary, ranges[rule][next[rule]].location);
        }
        if (boundary > at) {
            const std::int16_t index = attributes(mix);
            if (!runs.empty() && runs.back().second == index) runs.back().first += boundary - at;
            else runs.emplace_back(boundary - at, index);
        }
        at = boundary;
        for (std::size_t rule = 0; rule < all.size(); ++rule) {
            const auto bit = static_cast<std::uint8_t>(1u << rule);
            if ((mix & bit) && ranges[rule][next[rule]].end() == at) {
                mix &= static_cast<std::uint8_t>(~bit);
                ++next[rule];
            }
            if (!(mix & bit) && next[rule] < ranges[rule].size() && ranges[rule][next[rule]].location == at) mix |= bit;
        }
    }

    vexo::ui::TextStorage::Contents contents{storage.units(), {}};
    contents.runs.reserve(runs.size());
    for (const auto& [size, index] : runs) contents.runs.emplace_back(size, made[static_cast<std::size_t>(index)]);
    storage.setContents(std::move(contents));
}

void MarkdownStyle::apply(vexo::ui::EditableTextView& text, const vexo::Appearance& appearance) {
    apply(text.textStorage(), text.string(), appearance);
    text.typingAttributes = base(appearance);
}

}  // namespace cuebook
