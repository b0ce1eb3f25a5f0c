// Reading the prompt an agent draws on its terminal screen, line by line with plain string tests.

#include "Transcripts/ScreenPrompt.h"

#include "Base/TextCase.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>

namespace vexo::transcripts {

namespace {

// Recognises prompts in the text of a terminal screen and turns them into a title, details,
// options and the keys that choose them. Parsing first tries the startup warning, then looks from
// the bottom up for numbered options, widens that block upwards, and reads the header above it.
// The order matters: the option block fixes where the header ends, and the kind is decided from
// labels before they are split. The trust question and the plain tail of a screen are read
// separately from this path.
constexpr std::string_view highlight = "\xE2\x9D\xAF";  // ❯
constexpr std::string_view checkbox = "\xE2\x98\x90";   // ☐
constexpr std::string_view middleDot = " \xC2\xB7 ";
constexpr std::string_view bypassWarning = "WARNING: Claude Code running in Bypass Permissions mode";

// The pieces are views into the screen, which must outlive them. There is always at least one: an
// empty screen gives one empty line, and a final newline adds an empty last line.
std::vector<std::string_view> screenLines(std::string_view screen) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = screen.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(screen.substr(start));
            return lines;
        }
        lines.push_back(screen.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view trimmedLine(std::string_view line) { return base::trimHorizontalSpace(line); }
bool isBlankLine(std::string_view line) { return trimmedLine(line).empty(); }

// Whether the trimmed line is at least 10 code points, each one of `allowed`.
bool isRuleOf(std::string_view line, std::u32string_view allowed) {
    std::string_view text = trimmedLine(line);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = static_cast<std::int32_t>(text.size());
    std::size_t count = 0;
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // A negative code point is malformed UTF-8, which disqualifies the line.
        if (c < 0 || allowed.find(static_cast<char32_t>(c)) == std::u32string_view::npos) return false;
        ++count;
    }
    return count >= 10;
}

std::size_t leadingSpaces(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ') ++count;
    return count;
}

std::string replacingNoBreakSpaces(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t at = 0; at < line.size(); ++at) {
        // Two bytes become one space, so indentation drawn with no-break spaces is counted by
        // leadingSpaces, which knows only ' '. At the last byte the comparison sees a shorter
        // piece and cannot match.
        if (line.compare(at, 2, "\xC2\xA0") == 0) {
            out.push_back(' ');
            ++at;
        } else {
            out.push_back(line[at]);
        }
    }
    return out;
}

// The piece must not be empty: an empty one would be found at the same place again and the loop
// would not end.
std::string removingAll(std::string_view text, std::string_view piece) {
    std::string out;
    for (std::size_t at = 0;;) {
        std::size_t found = text.find(piece, at);
        out.append(text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
        if (found == std::string_view::npos) return out;
        at = found + piece.size();
    }
}

// Without trailing white space (Unicode White_Space), as the pattern "\s+$" removes it.
std::string_view withoutTrailingSpace(std::string_view line) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    std::int32_t end = static_cast<std::int32_t>(line.size());
    while (end > 0) {
        std::int32_t before = end;
        UChar32 c;
        // Steps back over one whole code point; end follows only if that was white space, so a
        // multi-byte character is never split.
        U8_PREV(bytes, 0, before, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = before;
    }
    return line.substr(0, static_cast<std::size_t>(end));
}

}  // namespace

bool ScreenPrompt::Option::isFreeText() const {
    return label.starts_with("Type something") || label.starts_with("Tell Claude what to change") ||
           label.starts_with("No, and tell Claude");
}

bool ScreenPrompt::isRule(std::string_view line) { return isRuleOf(line, U"\u2500\u2501\u2594"); }

// Plain hyphens count as dashed, so ten of them are a dashed rule and not a solid one.
bool ScreenPrompt::isDashedRule(std::string_view line) { return isRuleOf(line, U"\u254C\u2504-"); }

// Reads one line as a numbered option, with or without the selection mark: "❯ 1. Yes" gives number
// 1, label "Yes", selected. Parsing uses it both to find the option block and to fill it.
std::optional<ScreenPrompt::DrawnOption> ScreenPrompt::option(std::string_view line) {
    std::string_view rest = line.substr(leadingSpaces(line));
    bool selected = false;
    if (rest.starts_with(highlight) || rest.starts_with(">")) {
        selected = true;
        rest.remove_prefix(rest.starts_with(">") ? 1 : highlight.size());
        rest.remove_prefix(leadingSpaces(rest));
    }
    // The longest run of numeric characters; only one or two decimal digits make a number.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
    std::int32_t length = static_cast<std::int32_t>(rest.size());
    std::int32_t at = 0;
    std::size_t characters = 0;
    bool decimal = true;
    while (at < length) {
        std::int32_t next = at;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || (U_GET_GC_MASK(c) & U_GC_N_MASK) == 0) break;
        // Other numeric characters lengthen the run but spoil it, so "1². x" is refused as a whole
        // instead of being read as 1.
        decimal = decimal && c >= '0' && c <= '9';
        ++characters;
        at = next;
    }
    if (characters == 0 || characters > 2 || !decimal) return std::nullopt;
    int number = 0;
    std::from_chars(rest.data(), rest.data() + at, number);
    std::string_view after = rest.substr(static_cast<std::size_t>(at));
    // The space is required, so a line that starts with "1.5" is no option.
    if (!after.starts_with(". ")) return std::nullopt;
    std::string_view label = trimmedLine(after.substr(2));
    if (label.empty()) return std::nullopt;
    return DrawnOption{number, std::string(label), selected};
}

std::optional<ScreenPrompt> ScreenPrompt::parse(std::string_view screen) {
    // The startup warning goes first because its choices carry no numbers, and the search below
    // would not see them as options.
    if (std::optional<ScreenPrompt> warning = bypass(screen)) return warning;
    std::vector<std::string> lines;
    for (std::string_view line : screenLines(screen)) lines.push_back(replacingNoBreakSpaces(line));
    while (!lines.empty() && isBlankLine(lines.back())) lines.pop_back();
    const std::size_t n = lines.size();
    // Only the last 160 lines are examined: with 200 lines, low is 40.
    const std::size_t low = n >= 160 ? n - 160 : 0;

    // The last option line, with few lines below it.
    std::optional<std::size_t> last;
    // The index is tested before it is lowered, which lets the unsigned counter stop at low
    // without wrapping below zero.
    for (std::size_t i = n; i-- > low;) {
        if (option(lines[i])) {
            last = i;
            break;
        }
    }
    if (!last) return std::nullopt;
    const std::size_t L = *last;
    // Six non-blank lines below the last option are still accepted, such as key hints; with seven
    // the screen yields no prompt.
    if (std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(L) + 1, lines.end(),
                      [](const std::string& line) { return !isBlankLine(line); }) >= 7)
        return std::nullopt;

    // The first option line: options, their indented continuations and rules between options.
    std::size_t F = L;
    // F moves only onto option lines, while lines that may lie between options are stepped over.
    // From "2. No" upwards, "   detail" is passed because "1. Yes" stands above it, and then F
    // lands on "1. Yes". Indented text with no option above it leaves F where it was.
    for (std::size_t i = L; i-- > low;) {
        if (option(lines[i])) {
            F = i;
        } else if (leadingSpaces(lines[i]) >= 3 && !isBlankLine(lines[i]) && i > low &&
                   (option(lines[i - 1]) || leadingSpaces(lines[i - 1]) >= 3)) {
            continue;
        } else if (isRule(lines[i]) && i > low && option(lines[i - 1])) {
            continue;
        } else {
            break;
        }
    }

    ScreenPrompt prompt;
    for (std::size_t j = F; j <= L; ++j) {
        if (std::optional<DrawnOption> drawn = option(lines[j])) {
            prompt.options.push_back(Option{drawn->number, std::move(drawn->label), std::nullopt, drawn->selected, std::nullopt});
        } else if (isRule(lines[j])) {
            continue;
        } else if (!prompt.options.empty()) {
            std::string_view text = trimmedLine(lines[j]);
            Option& owner = prompt.options.back();
            // A continuation that merely repeats the label adds nothing; other lines are joined
            // with single spaces into the detail of the option above them.
            if (text.empty() || text == owner.label) continue;
            owner.detail = owner.detail ? *owner.detail + " " + std::string(text) : std::string(text);
        }
    }
    // A single numbered line is not taken as a choice.
    if (prompt.options.size() < 2) return std::nullopt;

    // The header starts below the nearest rule above the options, or above a framed code block.
    std::ptrdiff_t top = static_cast<std::ptrdiff_t>(low) - 1;
    // Without a rule, top stays one before low and the header starts at low. It is signed because
    // that is -1 when low is 0.
    for (std::size_t i = F; i-- > low;) {
        if (isRule(lines[i])) {
            top = static_cast<std::ptrdiff_t>(i);
            break;
        }
    }
    // The nearest rule may be the lower edge of a code block. Only the next solid rule above it is
    // considered, and it becomes the top if it is at most 119 lines away with a dashed rule
    // between the two.
    if (top >= static_cast<std::ptrdiff_t>(low) + 1) {
        for (std::size_t u = static_cast<std::size_t>(top); u-- > low;) {
            if (!isRule(lines[u])) continue;
            bool framesCode = static_cast<std::size_t>(top) - u <= 119 &&
                              std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(u) + 1, lines.begin() + top,
                                          [](const std::string& line) { return isDashedRule(line); });
            if (framesCode) top = static_cast<std::ptrdiff_t>(u);
            break;
        }
    }
    std::size_t headerStart = static_cast<std::size_t>(top + 1);
    while (headerStart < F && isBlankLine(lines[headerStart])) ++headerStart;

    bool inCode = false;
    std::vector<std::string> code;
    for (std::size_t i = headerStart; i < F; ++i) {
        const std::string& line = lines[i];
        // Each dashed rule switches between code and header text, so code without a closing rule
        // runs on to the options.
        if (isDashedRule(line)) {
            inCode = !inCode;
            continue;
        }
        if (isRule(line)) continue;
        std::string_view text = trimmedLine(line);
        // Comes before the blank and "Tip:" tests, so such lines inside code are kept.
        if (inCode) {
            code.emplace_back(text);
            continue;
        }
        if (text.empty() || text.starts_with("Tip:")) continue;
        // The first line left is the title, even if it ends in "?". Of the later lines ending in
        // "?", the last one becomes the question; the rest are details.
        if (prompt.title.empty()) prompt.title = removingAll(text, std::string(checkbox) + " ");
        else if (text.ends_with("?")) prompt.question = std::string(text);
        else prompt.detail.emplace_back(text);
    }

    bool typeSomething = std::any_of(prompt.options.begin(), prompt.options.end(),
                                     [](const Option& o) { return o.label.starts_with("Type something"); });
    // Checked in order of precedence: a free text option makes it a question even where the first
    // label is "Yes". The labels are still unsplit here.
    if (typeSomething || prompt.title.starts_with(checkbox)) prompt.kind = Kind::question;
    else if (prompt.question && prompt.question->starts_with("Do you want")) prompt.kind = Kind::permission;
    else if (prompt.options.front().label == "Yes") prompt.kind = Kind::permission;
    else prompt.kind = Kind::other;

    for (Option& o : prompt.options) {
        std::size_t separator = o.label.find(middleDot);
        if (separator == std::string::npos) continue;
        // Copies the tail before the label is shortened: "Yes · once" becomes label "Yes" with
        // detail "once". A detail already gathered from continuation lines is kept instead.
        if (!o.detail) o.detail = o.label.substr(separator + middleDot.size());
        o.label.resize(separator);
    }

    // Runs after the split, so a last label drawn as "No · esc" also counts as "No".
    prompt.amendable = prompt.kind == Kind::permission && prompt.options.back().label == "No" &&
                       std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(L) + 1, lines.end(),
                                   [](const std::string& line) { return line.find("Tab to amend") != std::string::npos; });
    if (!code.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (i > 0) joined += '\n';
            joined += code[i];
        }
        prompt.code = std::move(joined);
    }
    return prompt;
}

// Reads the startup warning by finding its parts in fixed order: warning, refusal, acceptance,
// confirm hint. A missing or misplaced part means no such prompt.
std::optional<ScreenPrompt> ScreenPrompt::bypass(std::string_view screen) {
    std::vector<std::string_view> lines = screenLines(screen);
    for (std::string_view& line : lines) line = trimmedLine(line);
    auto firstAfter = [&](std::size_t after, auto matches) -> std::optional<std::size_t> {
        for (std::size_t i = after + 1; i < lines.size(); ++i)
            if (matches(lines[i])) return i;
        return std::nullopt;
    };
    std::optional<std::size_t> W;
    // Searches from the bottom, so the latest warning counts if the screen shows several.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i] == bypassWarning) {
            W = i;
            break;
        }
    }
    if (!W) return std::nullopt;
    std::optional<std::size_t> N = firstAfter(*W, [](std::string_view l) { return l == "\xE2\x9D\xAF No, exit" || l == "No, exit"; });
    if (!N) return std::nullopt;
    std::optional<std::size_t> Y =
        firstAfter(*N, [](std::string_view l) { return l == "\xE2\x9D\xAF Yes, I accept" || l == "Yes, I accept"; });
    if (!Y || *Y == lines.size() - 1) return std::nullopt;
    std::optional<std::size_t> C = firstAfter(*Y, [](std::string_view l) { return l.starts_with("Enter to confirm"); });
    if (!C) return std::nullopt;
    // Any text below the confirm hint means the screen has moved on from this dialog.
    for (std::size_t i = *C + 1; i < lines.size(); ++i)
        if (!lines[i].empty()) return std::nullopt;
    bool noHighlighted = lines[*N].starts_with(highlight);
    // One of the two choices must carry the highlight, since the keys are worked out from its
    // position.
    if (!noHighlighted && !lines[*Y].starts_with(highlight)) return std::nullopt;

    ScreenPrompt prompt;
    prompt.kind = Kind::startup;
    prompt.title = "Enable Full access?";
    for (std::size_t i = *W + 1; i < *N; ++i)
        if (!lines[i].empty()) prompt.detail.emplace_back(lines[i]);
    using Keys = std::vector<std::string>;
    // The numbers are given here, not read from the screen. With the highlight on the refusal,
    // accepting takes down and enter; with it on the acceptance, enter is enough and refusing
    // takes up and enter.
    prompt.options = {
        Option{1, "No, exit", std::nullopt, noHighlighted, noHighlighted ? Keys{"enter"} : Keys{"up", "enter"}},
        Option{2, "Yes, I accept", std::nullopt, !noHighlighted, noHighlighted ? Keys{"down", "enter"} : Keys{"enter"}},
    };
    return prompt;
}

std::optional<std::vector<std::string>> ScreenPrompt::trustKeys(std::string_view screen) {
    if (screen.find(trustQuestion) == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> lines = screenLines(screen);
    std::optional<std::size_t> yes;
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].find("Yes, I trust") != std::string_view::npos) {
            yes = i;
            break;
        }
    }
    if (!yes) return std::nullopt;
    std::size_t lowest = *yes >= 4 ? *yes - 4 : 0;
    for (std::size_t j = *yes + 1; j-- > lowest;) {
        if (!trimmedLine(lines[j]).starts_with(highlight)) continue;
        std::vector<std::string> keys(*yes - j, "down");
        keys.push_back("enter");
        return keys;
    }
    // With no highlight in that range, enter alone is sent.
    return std::vector<std::string>{"enter"};
}

std::string ScreenPrompt::tail(std::string_view screen, std::size_t lines) {
    std::vector<std::string_view> kept;
    for (std::string_view line : screenLines(screen)) {
        line = withoutTrailingSpace(line);
        // Blank lines and solid rules are dropped before counting, so the limit applies to lines
        // with content.
        if (!line.empty() && !isRule(line)) kept.push_back(line);
    }
    // Fewer lines than asked for are all kept; a limit of 0 gives an empty string.
    std::size_t from = kept.size() > lines ? kept.size() - lines : 0;
    std::string joined;
    for (std::size_t i = from; i < kept.size(); ++i) {
        if (i > from) joined += '\n';
        joined += kept[i];
    }
    return joined;
}

}  // namespace vexo::transcripts
