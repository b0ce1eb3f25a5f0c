// Reading the reply being written off an agent's terminal screen, and its markdown.

#include "Screen/LiveScreen.h"

#include "Base/Graphemes.h"
#include "Base/Regex.h"
#include "Base/TextCase.h"

#include <algorithm>

namespace vexo::parley {
namespace {

// Both marks are compared as UTF-8 bytes: the bar takes three, the reply lead four with its space.
constexpr std::string_view liveRuleBar = "\u2500";
constexpr std::string_view liveReplyLead = "\u23FA ";

// Without its first two characters.
std::string liveDropTwo(std::string_view line) { return std::string(line.substr(base::graphemePrefix(line, 2).size())); }

// Cutting two bytes cannot split a character, because the indent counts spaces only. It removes
// the margin that lines under a reply lead have; a line with a single leading space is left as it
// is.
std::string liveUnindented(std::string_view line) {
    return LiveScreen::indent(line) >= 2 ? std::string(line.substr(2)) : std::string(line);
}

bool liveBlank(std::string_view line) { return base::isBlank(line); }

// No-break spaces become plain ones because `indent` and the prefix tests look for ' ' only.
// Trailing space goes too, so padding does not count towards a line's length.
std::string liveCleanLine(std::string_view line) {
    static const base::Regex trailing(R"(\s+$)");
    std::string text;
    text.reserve(line.size());
    for (std::size_t index = 0; index < line.size(); ++index) {
        // U+00A0 is C2 A0 in UTF-8.
        if (static_cast<unsigned char>(line[index]) == 0xC2 && index + 1 < line.size() &&
            static_cast<unsigned char>(line[index + 1]) == 0xA0) {
            text += ' ';
            ++index;
        } else {
            text += line[index];
        }
    }
    if (text.empty() || !trailing.search(text)) return text;
    return trailing.replaceAll(text, "");
}

// The flag is true here, as for a reply whose lead was found; `parse` sets it to false only for a
// reply cut off by the top of the screen.
LiveScreen liveNoReply(std::optional<std::string> spinner, int width) {
    return LiveScreen{std::move(spinner), {}, true, width};
}

}  // namespace

bool LiveScreen::thinking() const {
    return spinner && (spinner->find("thinking") != std::string::npos || spinner->find("Thinking") != std::string::npos);
}

// Spaces count towards the ten characters, but at least one bar is needed: three bars and seven
// spaces are a rule, ten spaces are not.
bool LiveScreen::isRule(std::string_view line) {
    int characters = 0;
    bool bar = false;
    for (std::size_t index = 0; index < line.size();) {
        if (line[index] == ' ') {
            ++index;
        } else if (line.substr(index).starts_with(liveRuleBar)) {
            bar = true;
            index += liveRuleBar.size();
        } else {
            return false;
        }
        ++characters;
    }
    return bar && characters >= 10;
}

// Tabs are not counted, and a line of spaces alone gives its whole length.
int LiveScreen::indent(std::string_view line) {
    return static_cast<int>(std::find_if(line.begin(), line.end(), [](char c) { return c != ' '; }) - line.begin());
}

bool LiveScreen::isSpinner(std::string_view line) {
    // A glyph that is no letter, digit, space, reply lead, prompt or output mark; a space; a word
    // ending in an ellipsis.
    static const base::Regex shape("^(?![\\p{L}\\p{N} \u23FA\u276F\u23BF])\\X ([^ (]*)");
    // The group ends at a space or parenthesis, so "* Working… (3s)" matches through "Working…",
    // while "* Working hard…" fails because its first word has no ellipsis.
    if (line.empty()) return false;
    auto match = shape.firstMatch(line);
    return match && match->group(1).ends_with("\u2026");
}

// The whole line must fit, as "Read 3 files, searched for 2 patterns (ctrl+o to expand)" does; a
// final full stop is enough to fail.
bool LiveScreen::isGroupSummary(std::string_view line) {
    static const base::Regex summary(
        "^[A-Z][a-z]+(?: for)? \\d+ [a-z]+(?: [a-z]+)*(?:, [a-z]+(?: for)? \\d+ [a-z]+(?: [a-z]+)*)*(?: \u00B7 [^\u2026]*)?"
        "\u2026?(?: \\(ctrl\\+o to expand\\))?$");
    return summary.search(line);
}

// Expects the text after the reply lead. "Bash(ls)" and "Called search 3 times" are headers, and
// so is a line with "(MCP)" anywhere in it.
bool LiveScreen::isToolHeader(std::string_view line) {
    static const base::Regex named(R"(^[A-Z][A-Za-z]+\()");
    static const base::Regex calling("^Call(ing|ed) [^ ]+(\u2026|$| \\d+ times)");
    return named.search(line) || line.find("(MCP)") != std::string_view::npos || calling.search(line) ||
           isGroupSummary(line);
}

// Works from the bottom up: find the last two full-width rules, look for a spinner above them,
// find the last line of text, then climb to the reply lead. Nothing is returned when the rules are
// not found; a result without lines means the screen was understood but shows no reply.
std::optional<LiveScreen> LiveScreen::parse(std::string_view screen) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = screen.find('\n', start);
        lines.push_back(liveCleanLine(screen.substr(start, end == std::string_view::npos ? screen.npos : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::vector<std::pair<std::size_t, int>> rules;
    int width = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (!isRule(lines[index])) continue;
        // Counted in characters, since a bar is three bytes long.
        int count = static_cast<int>(base::graphemeCount(lines[index]));
        rules.emplace_back(index, count);
        width = std::max(width, count);
    }
    if (rules.empty() || width < 20) return std::nullopt;
    std::vector<std::size_t> full;
    for (const auto& [index, count] : rules) {
        // A rule drawn inside a reply is usually shorter and must not pass for the frame: with
        // widths of 80, 78 and 40, only the first two count.
        if (count >= width - 2) full.push_back(index);
    }
    if (full.size() < 2) return std::nullopt;
    // The upper of the last two full rules; what lies below it is never read as reply.
    const std::size_t box = full[full.size() - 2];
    if (box == 0) return liveNoReply(std::nullopt, width);

    std::optional<std::string> spinner;
    std::size_t from = box - 1;
    int counted = 0;
    // Blank lines are free, but the eighth other line ends the search, so a spinner-like line far
    // up in the text is not taken. `from` then stays just above the rule.
    for (std::size_t index = box; index-- > 0;) {
        if (isSpinner(lines[index])) {
            spinner = liveDropTwo(lines[index]);
            if (index == 0) return liveNoReply(spinner, width);
            from = index - 1;
            break;
        }
        if (!liveBlank(lines[index]) && ++counted >= 8) break;
    }

    std::optional<std::size_t> end;
    // The reply ends at the lowest line that has text and starts within the first 24 columns;
    // lines indented further are passed over here.
    for (std::size_t index = from + 1; index-- > 0;) {
        if (liveBlank(lines[index]) || indent(lines[index]) > 23) continue;
        end = index;
        break;
    }
    if (!end) return liveNoReply(spinner, width);

    for (std::size_t index = *end + 1; index-- > 0;) {
        const std::string& line = lines[index];
        if (line.starts_with(liveReplyLead)) {
            std::string first = line.substr(liveReplyLead.size());
            if (isToolHeader(first)) return liveNoReply(spinner, width);
            LiveScreen result{spinner, {std::move(first)}, true, width};
            // Lines up to `end` lose the two-column margin, so they align with the first line,
            // whose lead was cut off.
            for (std::size_t next = index + 1; next <= *end; ++next) result.lines.push_back(liveUnindented(lines[next]));
            return result;
        }
        std::string_view trimmed = base::trimWhitespace(line);
        // Reply text can read like a summary, so the line must also be indented by exactly two and
        // have a blank line or the top of the screen above it.
        bool summary = indent(line) == 2 && isGroupSummary(trimmed) && (index == 0 || liveBlank(lines[index - 1]));
        // Tested before the indentation below, because output marks and summaries may be indented
        // and would otherwise pass as lines of the reply.
        if (line.starts_with("\u276F") || trimmed.starts_with("\u23BF") || isSpinner(line) || summary) {
            return liveNoReply(spinner, width);
        }
        if (line.empty() || line[0] == ' ' || line[0] == '\t') {
            // Every line up to the top could belong to a reply, so its lead has scrolled away; the
            // visible part is returned with the flag false.
            if (index == 0) {
                LiveScreen result{spinner, {}, false, width};
                for (std::size_t next = 0; next <= *end; ++next) result.lines.push_back(liveUnindented(lines[next]));
                return result;
            }
            continue;
        }
        return liveNoReply(spinner, width);
    }
    return liveNoReply(spinner, width);
}

// Finds where the new lines begin inside the old ones and replaces everything from there: a b c d
// e with c d e f gives a b c d e f. Searching from the end picks the latest match. Nothing is
// returned when the two do not meet, and an empty `next` leaves the old lines as they are.
std::optional<std::vector<std::string>> LiveScreen::merge(const std::vector<std::string>& old,
                                                          const std::vector<std::string>& next) {
    if (next.empty()) return old;
    const std::size_t head = std::min<std::size_t>(3, next.size());
    // Blank lines would match at many places, so a start made of them cannot show where to join.
    if (std::all_of(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(head), liveBlank)) return std::nullopt;
    for (std::size_t position = old.size(); position-- > 0;) {
        // Near the end of `old` fewer than three lines remain, so a match of one or two is enough
        // there.
        const std::size_t overlap = std::min<std::size_t>(3, old.size() - position);
        // Also keeps the comparison from reading past the end of `next`.
        if (head < overlap) continue;
        if (std::equal(old.begin() + static_cast<std::ptrdiff_t>(position),
                       old.begin() + static_cast<std::ptrdiff_t>(position + overlap), next.begin())) {
            std::vector<std::string> merged(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(position));
            merged.insert(merged.end(), next.begin(), next.end());
            return merged;
        }
    }
    return std::nullopt;
}

// Undoes the terminal's drawing: box tables become pipe tables, and lines that were wrapped to the
// screen's width are joined again.
std::string LiveScreen::markdown(const std::vector<std::string>& lines, int width) {
    static const base::Regex numbered(R"(^\p{N}+\. )");
    std::vector<std::string> output;
    bool afterTop = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        std::string_view trimmed = base::trimWhitespace(line);
        if (trimmed.starts_with("\u250C") || trimmed.starts_with("\u2514")) {
            afterTop = trimmed.starts_with("\u250C");
            continue;
        }
        if (trimmed.starts_with("\u251C")) {
            // Only the first divider after a top border becomes the markdown separator; later ones
            // are dropped. A header row with three bars has two columns and gives "|---|---|".
            if (afterTop && !output.empty()) {
                auto bars = std::count(output.back().begin(), output.back().end(), '|');
                std::string separator;
                for (long column = 0; column < std::max<long>(bars - 1, 1); ++column) separator += "|---";
                output.push_back(separator + "|");
                afterTop = false;
            }
            continue;
        }
        if (trimmed.starts_with("\u2502")) {
            std::string row;
            for (std::size_t at = 0; at < trimmed.size();) {
                if (trimmed.substr(at).starts_with("\u2502")) {
                    row += '|';
                    at += std::string_view("\u2502").size();
                } else {
                    row += trimmed[at++];
                }
            }
            output.push_back(std::move(row));
            continue;
        }
        // A blank line on either side keeps paragraphs apart; the marks tested next start blocks
        // of their own.
        bool joins = index > 0 && !output.empty() && !output.back().empty() && !trimmed.empty();
        if (joins) {
            for (std::string_view mark : {"- ", "\u2022 ", "* ", "#", ">"}) joins = joins && !trimmed.starts_with(mark);
        }
        if (joins) joins = !base::trimWhitespace(lines[index - 1]).starts_with("\u2502") && !numbered.search(trimmed);
        if (joins) {
            std::string_view word = trimmed.substr(0, trimmed.find(' '));
            // Joined only if the first word would not have fitted on the line before. At a width
            // of 80 after 70 characters, a word of 8 gives 81 and joins; a word of 7 gives 80, so
            // the break is kept. The length is that of the screen line, not of the paragraph
            // joined so far.
            joins = base::graphemeCount(lines[index - 1]) + 3 + base::graphemeCount(word) > static_cast<std::size_t>(width);
        }
        if (joins) {
            output.back() += ' ';
            output.back() += trimmed;
        } else {
            // Pushed untrimmed, so the indentation of nested lists and code survives.
            output.push_back(line);
        }
    }
    std::string text;
    for (std::size_t index = 0; index < output.size(); ++index) {
        if (index > 0) text += '\n';
        text += output[index];
    }
    return text;
}

}  // namespace vexo::parley
