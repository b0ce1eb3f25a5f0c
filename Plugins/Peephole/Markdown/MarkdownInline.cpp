// Inline markup: code spans are cut out first, so no substitution reaches into them or pairs
// across them; the substitutions run in a fixed order over text that is already escaped, each in
// time linear in the text or bounded by a search time limit.

#include "MarkdownParts.h"

#include "Base/Graphemes.h"
#include "Base/Regex.h"
#include "Base/TextCase.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace vexo::peephole::markdownparts {

namespace {

// One of the ten rewrites of a text, in table order. Most are regular expressions; the three
// emphases that may not touch a word are matched in one pass of their own, as their patterns cost
// the square of a paragraph of unmatched markers.
struct Substitution {
    std::function<std::string(std::string)> apply;
    // Text without this piece cannot match, so the rewrite is skipped: most paragraphs hold no
    // markup at all.
    std::string_view needed;
};

// A pattern can still backtrack for a long time on a long line of unmatched markers; the time
// limit ends such a search, and that pattern then leaves the text as it was.
constexpr std::int32_t searchTimeLimit = 200;

const std::array<Substitution, 10>& substitutions() {
    static const std::array<Substitution, 10> table = [] {
        auto made = [](std::string_view pattern, std::string_view replacement, std::string_view needed) {
            auto regex = std::make_shared<const base::Regex>(pattern, base::RegexOptions{.timeLimit = searchTimeLimit});
            auto apply = [regex, replacement](std::string text) {
                try {
                    return regex->replaceAll(text, replacement);
                } catch (const base::RegexError&) {
                    return text;  // over its time limit: this pattern marks nothing up here, the rest still apply
                }
            };
            return Substitution{std::move(apply), needed};
        };
        auto flanked = [](FlankedMarkers markers) {
            return Substitution{[markers](std::string text) { return flankedEmphasis(text, markers); }, markers.marker};
        };
        return std::array<Substitution, 10>{
            made(R"(!\[([^\]]*)\]\(([^)\s]+)(?:\s+&quot;([^&]*)&quot;)?\))", R"(<img src="$2" alt="$1" title="$3">)", "]("),
            made(R"(\[([^\]]+)\]\(([^)\s]+)(?:\s+&quot;[^&]*&quot;)?\))", R"(<a href="$2">$1</a>)", "]("),
            made(R"(&lt;(https?://[^\s&]+)&gt;)", R"(<a href="$1">$1</a>)", "://"),
            made(R"((?<![\"=(>])\b(https?://[^\s<)]+[^\s<).,;:!?]))", R"(<a href="$1">$1</a>)", "://"),
            made(R"(\*\*\*(.+?)\*\*\*)", "<strong><em>$1</em></strong>", "***"),
            made(R"(\*\*(.+?)\*\*)", "<strong>$1</strong>", "**"),
            flanked({.marker = "__", .openTag = "<strong>", .closeTag = "</strong>"}),
            flanked({.marker = "*", .openTag = "<em>", .closeTag = "</em>", .starsBlock = true, .innerNotSpace = true}),
            flanked({.marker = "_", .openTag = "<em>", .closeTag = "</em>", .innerNotSpace = true}),
            made(R"(~~(.+?)~~)", "<del>$1</del>", "~~"),
        };
    }();
    return table;
}

std::string substituted(std::string text) {
    for (const Substitution& substitution : substitutions())
        if (text.find(substitution.needed) != std::string::npos) text = substitution.apply(std::move(text));
    return text;
}

void appendSubstituted(std::string& out, std::string_view text) {
    std::string escaped;
    appendEscaped(escaped, text);
    out += substituted(std::move(escaped));
}

std::string_view trimmed(std::string_view text) { return base::trimHorizontalSpace(text); }

std::string withHardBreaks(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    std::size_t from = 0;
    for (std::size_t at = html.find("  \n"); at != std::string::npos; at = html.find("  \n", from)) {
        out.append(html, from, at - from);
        out += "<br>\n";
        from = at + 3;
    }
    out.append(html, from, std::string::npos);
    return out;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t at = text.find_first_of("&<>\""); at != std::string_view::npos;
         at = text.find_first_of("&<>\"", from)) {
        out.append(text, from, at - from);
        switch (text[at]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += "&quot;";
        }
        from = at + 1;
    }
    out.append(text, from);
}

std::string inlineHTML(std::string_view text) {
    std::string out;
    std::string_view rest = text;
    for (std::size_t tick = rest.find('`'); tick != std::string_view::npos; tick = rest.find('`')) {
        appendSubstituted(out, rest.substr(0, tick));
        std::size_t runEnd = rest.find_first_not_of('`', tick);
        if (runEnd == std::string_view::npos) runEnd = rest.size();
        std::string_view fence = rest.substr(tick, runEnd - tick);
        std::string_view after = rest.substr(runEnd);
        std::size_t closing = after.find(fence);
        if (closing != std::string_view::npos) {
            out += "<code>";
            appendEscaped(out, trimmed(after.substr(0, closing)));
            out += "</code>";
            rest = after.substr(closing + fence.size());
        } else {
            appendEscaped(out, fence);
            rest = after;
        }
        if (rest.empty()) break;
    }
    appendSubstituted(out, rest);
    return withHardBreaks(out);
}

std::string slug(std::string_view text) {
    std::string lower = base::lowercased(text);
    std::string out;
    for (std::string_view character : base::graphemes(lower)) {
        if (character == " " || character == "-") {
            out += '-';
            continue;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(character.data());
        std::int32_t at = 0;
        UChar32 first = 0;
        U8_NEXT(bytes, at, static_cast<std::int32_t>(character.size()), first);
        if (first < 0) continue;
        auto category = static_cast<UCharCategory>(u_charType(first));
        bool letter = u_isalpha(first) != 0;
        bool number = category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
        if (letter || number) out += character;
    }
    return out;
}

}  // namespace vexo::peephole::markdownparts
