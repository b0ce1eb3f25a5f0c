// Block structure, decided line by line from a fixed order of tests. Lines are views into the
// normalised text that carry their count of leading spaces, so a nested quote or list item strips
// its prefix without copying or counting again, and all output goes into one string.

#include "Markdown.h"

#include "MarkdownParts.h"

#include "Markdown/MarkdownText.h"
#include "Markdown/RenderBudget.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vexo::peephole {

namespace {

using markdownparts::appendEscaped;
using markdownparts::inlineHTML;

// Quotes and list items together; what lies deeper is shown as one escaped paragraph, so a line of
// a hundred thousand ">" neither exhausts the stack nor costs a pass per level.
constexpr std::size_t deepestNesting = 64;

// A view of one line that does not own its bytes, so the normalised text has to outlive it. `lead`
// never exceeds the size of `text`, and equals it for a line of spaces only.
struct Line {
    std::string_view text;
    std::size_t lead = 0;  // leading space characters
};

Line lineOf(std::string_view text) {
    std::size_t lead = text.find_first_not_of(' ');
    return {text, lead == std::string_view::npos ? text.size() : lead};
}

// The line without its first `count` bytes.
Line dropped(const Line& line, std::size_t count) {
    // Cutting within the leading spaces only lowers the count: four spaces less two leave a lead
    // of 2. A deeper cut counts again. `count` must not exceed the line's size, or substr throws.
    if (count <= line.lead) return {line.text.substr(count), line.lead - count};
    return lineOf(line.text.substr(count));
}

std::string_view trimmedOf(const Line& line) { return markdown::trimmedLine(line.text.substr(line.lead)); }

// `indent` is the marker's own lead, which decides whether items are siblings or nested; `content`
// is what follows the marker and its one space.
struct ListMarker {
    std::size_t indent = 0;
    bool ordered = false;
    Line content;
};

// Spaces between the marks do not count, so "- - -" is a rule, while "--" and "-*-" are not.
bool isRule(std::string_view line) {
    char first = 0;
    std::size_t count = 0;
    for (char c : line) {
        if (c == ' ') continue;
        if (count == 0) {
            if (c != '-' && c != '*' && c != '_') return false;
            first = c;
        } else if (c != first) {
            return false;
        }
        ++count;
    }
    return count > 2;
}

// The level of an ATX heading line: one to six "#", then a space or nothing.
std::optional<int> headingLevel(std::string_view trimmed) {
    // Expects text that is not empty: an empty view would come out as level 0. The caller has
    // dealt with blank lines before it asks.
    std::size_t n = trimmed.find_first_not_of('#');
    if (n == 0) return std::nullopt;
    if (n == std::string_view::npos) n = trimmed.size();
    else if (trimmed[n] != ' ') return std::nullopt;
    if (n > 6) return std::nullopt;
    return static_cast<int>(n);
}

// A plain "---" passes as well, so the caller also asks for a bar in the line above before it
// opens a table.
bool isTableDelimiter(std::string_view line) {
    std::string_view trimmed = markdown::trimmedLine(line);
    if (trimmed.find('-') == std::string_view::npos) return false;
    return trimmed.find_first_not_of("|:- ") == std::string_view::npos;
}

// Reads the character at `at` and moves `at` past it. Needs `at` to be inside the text. A broken
// sequence gives a negative value but still moves on by at least one byte, so the loops built on
// this end.
UChar32 codePointAt(std::string_view text, std::size_t& at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto offset = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, offset, static_cast<std::int32_t>(text.size()), c);
    at = static_cast<std::size_t>(offset);
    return c;
}

bool isNumber(UChar32 c) {
    if (c < 0) return false;
    auto category = static_cast<UCharCategory>(u_charType(c));
    // Goes by Unicode category, so digits of other scripts and numerals such as "Ⅳ" number a list
    // item too.
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::optional<ListMarker> listMarker(const Line& line) {
    std::string_view rest = line.text.substr(line.lead);
    if (rest.empty()) return std::nullopt;
    if ((rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest.size() >= 2 && rest[1] == ' ') {
        // "- - -" begins like an item but is a rule. The test is repeated here because list() asks
        // for markers without the rule test that blocks() makes first.
        if (isRule(rest)) return std::nullopt;
        return ListMarker{line.lead, false, dropped(line, line.lead + 2)};
    }
    std::size_t at = 0;
    std::size_t digits = 0;
    while (at < rest.size()) {
        std::size_t next = at;
        if (!isNumber(codePointAt(rest, next))) break;
        at = next;
        // Counts characters while `at` counts bytes, so the cut below is right for digits of
        // several bytes. A tenth digit makes the line ordinary text.
        if (++digits > 9) return std::nullopt;
    }
    if (digits == 0 || at + 1 >= rest.size() || (rest[at] != '.' && rest[at] != ')') || rest[at + 1] != ' ')
        return std::nullopt;
    return ListMarker{line.lead, true, dropped(line, line.lead + at + 2)};
}

// "| a | b |" loses its outer bars and gives "a" and "b"; "a||b" gives an empty middle cell. There
// is always at least one cell, and a bar splits wherever it stands, even inside a code span.
std::vector<std::string_view> cells(std::string_view line) {
    std::string_view trimmed = markdown::trimmedLine(line);
    if (!trimmed.empty() && trimmed.front() == '|') trimmed.remove_prefix(1);
    if (!trimmed.empty() && trimmed.back() == '|') trimmed.remove_suffix(1);
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (std::size_t bar = trimmed.find('|'); bar != std::string_view::npos; bar = trimmed.find('|', from)) {
        out.push_back(markdown::trimmedLine(trimmed.substr(from, bar - from)));
        from = bar + 1;
    }
    out.push_back(markdown::trimmedLine(trimmed.substr(from)));
    return out;
}

// "<div", "</p" and "<!--" qualify; "<3" and a lone "<" do not.
bool startsRawHTML(std::string_view trimmed) {
    if (trimmed.size() < 2 || trimmed[0] != '<') return false;
    if (trimmed[1] == '!' || trimmed[1] == '/') return true;
    std::size_t at = 1;
    UChar32 c = codePointAt(trimmed, at);
    return c >= 0 && u_isalpha(c);
}

// Whether `text` holds a character that a regular expression's dot does not match.
bool holdsLineTerminator(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        UChar32 c = codePointAt(text, at);
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    }
    return false;
}

// blocks() and list() call each other for nested content and append to the same string, so an
// element's opening tag, its content and its closing tag must be written in that order.
class Renderer {
public:
    Renderer(std::string& out, markdown::RenderBudget& budget) : out_(out), budget_(budget) {}

    // Renders `lines` at `depth` enclosing quotes and items. With `unwrapFirst` (an item's body),
    // a first paragraph of one line goes without its <p> element.
    void blocks(const std::vector<Line>& lines, std::size_t depth, bool unwrapFirst);

private:
    // Returns the index of the first line that the list did not take, where the caller goes on.
    std::size_t list(const std::vector<Line>& lines, std::size_t start, std::size_t depth);
    void heading(int level, std::string_view text);
    void table(const std::vector<Line>& lines, std::size_t& i);
    void unwrapRawParagraph(std::size_t bodyStart);

    std::string& out_;
    // Looked at before each line and item, so a render past its budget closes what it opened and ends.
    markdown::RenderBudget& budget_;
};

void Renderer::heading(int level, std::string_view text) {
    // Holds for levels 1 to 6 only, which is all that the callers pass.
    char digit = static_cast<char>('0' + level);
    out_ += "<h";
    out_ += digit;
    out_ += " id=\"";
    // The slug is made from the text before inline markup is applied: "My Title-2" gives
    // "my-title-2".
    out_ += markdownparts::slug(text);
    out_ += "\">";
    out_ += inlineHTML(text);
    out_ += "</h";
    out_ += digit;
    out_ += ">\n";
}

// Expects the header at `i` and the delimiter line at `i + 1`, and leaves `i` at the first line
// after the table.
void Renderer::table(const std::vector<Line>& lines, std::size_t& i) {
    std::vector<std::string> aligns;
    for (std::string_view cell : cells(lines[i + 1].text)) {
        // ":-:" centres and "--:" aligns right; "---" and ":--" add no style. An empty entry is
        // still stored, so that the index stays the column number.
        if (!cell.ends_with(':')) aligns.emplace_back();
        else aligns.emplace_back(cell.starts_with(':') ? R"( style="text-align:center")" : R"( style="text-align:right")");
    }
    auto row = [&](std::string_view line, const char* tag) {
        std::vector<std::string_view> row = cells(line);
        for (std::size_t k = 0; k < row.size(); ++k) {
            out_ += '<';
            out_ += tag;
            // A row may hold more cells than the delimiter line; the extra ones get no alignment.
            if (k < aligns.size()) out_ += aligns[k];
            out_ += '>';
            out_ += inlineHTML(row[k]);
            out_ += "</";
            out_ += tag;
            out_ += '>';
        }
    };
    out_ += "<table><thead><tr>";
    row(lines[i].text, "th");
    out_ += "</tr></thead><tbody>\n";
    for (i += 2; i < lines.size() && lines[i].text.find('|') != std::string_view::npos && !trimmedOf(lines[i]).empty(); ++i) {
        out_ += "<tr>";
        row(lines[i].text, "td");
        out_ += "</tr>\n";
    }
    out_ += "</tbody></table>\n";
}

// The order of the tests is part of the grammar, as the first match takes the line. A branch that
// writes a block flushes the pending paragraph first, or that text would come out after the block;
// only the underlined heading takes the paragraph over instead.
void Renderer::blocks(const std::vector<Line>& lines, std::size_t depth, bool unwrapFirst) {
    const std::size_t bodyStart = out_.size();
    std::vector<std::string_view> paragraph;
    auto flush = [&] {
        if (paragraph.empty()) return;
        // The lines are joined before inline markup runs, so a code span may cross lines and two
        // spaces before a line break can become a hard break.
        std::string joined;
        for (std::size_t k = 0; k < paragraph.size(); ++k) {
            if (k > 0) joined += '\n';
            joined += paragraph[k];
        }
        std::string body = inlineHTML(joined);
        // An unchanged output size shows that this paragraph is the first thing in the body. A
        // body of two lines holds a line break and keeps its <p>.
        if (unwrapFirst && out_.size() == bodyStart && !holdsLineTerminator(body)) {
            out_ += body;
        } else {
            out_ += "<p>";
            out_ += body;
            out_ += "</p>";
        }
        out_ += '\n';
        paragraph.clear();
    };
    // Past the deepest nesting, the lines left at this level are text.
    auto flattenRest = [&](std::size_t from) {
        flush();
        out_ += "<p>";
        for (std::size_t k = from; k < lines.size(); ++k) {
            if (k > from) out_ += '\n';
            appendEscaped(out_, lines[k].text);
        }
        out_ += "</p>\n";
    };

    std::size_t i = 0;
    while (i < lines.size() && !budget_.spent()) {
        const Line& line = lines[i];
        std::string_view t = trimmedOf(line);
        if (t.empty()) {
            flush();
            ++i;
        } else if (t.starts_with("```") || t.starts_with("~~~")) {
            flush();
            // The first three characters are enough to close the block, so "```" is closed by a
            // line starting with "```" but not by "~~~".
            std::string_view fence = t.substr(0, 3);
            std::string_view language = markdown::trimmedLine(t.substr(3));
            out_ += "<pre><code";
            if (!language.empty()) {
                out_ += " class=\"language-";
                appendEscaped(out_, language);
                out_ += '"';
            }
            out_ += '>';
            std::size_t j = i + 1;
            // Without a closing fence the code runs to the last line. `i` then ends one past the
            // size, which the loop condition allows for.
            for (; j < lines.size() && !trimmedOf(lines[j]).starts_with(fence); ++j) {
                if (j > i + 1) out_ += '\n';
                appendEscaped(out_, lines[j].text);
            }
            out_ += "</code></pre>\n";
            i = j + 1;
        } else if (std::optional<int> level = headingLevel(t)) {
            flush();
            std::string_view text = markdown::trimmedLine(t.substr(static_cast<std::size_t>(*level)));
            while (text.ends_with('#')) text = markdown::trimmedLine(text.substr(0, text.size() - 1));
            heading(*level, text);
            ++i;
        } else if (paragraph.size() == 1 && (t.find_first_not_of('=') == std::string_view::npos ||
                                             (t.size() >= 2 && t.find_first_not_of('-') == std::string_view::npos))) {
            // Comes before the rule test, so "Title" followed by "---" is a level 2 heading; after
            // two paragraph lines the same "---" is a rule. The view points into the source text
            // and outlives the clear.
            std::string_view text = markdown::trimmedLine(paragraph[0]);
            paragraph.clear();
            heading(t[0] == '=' ? 1 : 2, text);
            ++i;
        } else if (isRule(t)) {
            flush();
            out_ += "<hr>\n";
            ++i;
        } else if (t[0] == '>') {
            if (depth >= deepestNesting) return flattenRest(i);
            flush();
            std::vector<Line> quoted;
            for (; i < lines.size(); ++i) {
                Line inner = dropped(lines[i], lines[i].lead);
                std::string_view trimmed = markdown::trimmedLine(inner.text);
                // Every line of a quote needs its own ">"; a line without one ends the quote even
                // if it continues the sentence.
                if (!trimmed.starts_with('>')) break;
                // The trimmed line's own start, so the prefix is dropped from a view of it.
                inner = dropped(lineOf(trimmed), trimmed.starts_with("> ") ? 2 : 1);
                quoted.push_back(inner);
            }
            out_ += "<blockquote>\n";
            blocks(quoted, depth + 1, false);
            out_ += "</blockquote>\n";
        } else if (listMarker(line)) {
            if (depth >= deepestNesting) return flattenRest(i);
            flush();
            i = list(lines, i, depth);
        } else if (t.find('|') != std::string_view::npos && i + 1 < lines.size() && isTableDelimiter(lines[i + 1].text)) {
            flush();
            table(lines, i);
        } else if (paragraph.empty() && startsRawHTML(t)) {
            // Copied as written up to the next blank line, without inline markup. A tag that
            // follows paragraph text does not get here and is escaped with that paragraph.
            for (; i < lines.size() && !trimmedOf(lines[i]).empty(); ++i) {
                out_ += lines[i].text;
                out_ += '\n';
            }
        } else {
            // Kept untrimmed, because trailing spaces carry the hard break.
            paragraph.push_back(line.text);
            ++i;
        }
    }
    flush();
    if (unwrapFirst) unwrapRawParagraph(bodyStart);
}

// An item's body that opens with raw HTML of a one-line "<p>…</p>" loses that element too.
void Renderer::unwrapRawParagraph(std::size_t bodyStart) {
    std::string_view body = std::string_view(out_).substr(bodyStart);
    if (!body.starts_with("<p>")) return;
    std::size_t end = 3;
    while (end < body.size()) {
        std::size_t next = end;
        UChar32 c = codePointAt(body, next);
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) break;
        end = next;
    }
    // Only a line feed may end the element. The shortest match, "<p></p>", is 7 bytes; the length
    // test also keeps `end - 4` from wrapping below zero.
    if (end >= body.size() || body[end] != '\n' || end < 7 || body.substr(end - 4, 4) != "</p>") return;
    // The closing tag goes first, since erasing the opening one would shift its offset. For
    // "<p>Hi</p>" `end` is 9: four bytes go at 5, then three at 0, leaving "Hi".
    out_.erase(bodyStart + end - 4, 4);
    out_.erase(bodyStart, 3);
}

std::size_t Renderer::list(const std::vector<Line>& lines, std::size_t start, std::size_t depth) {
    std::optional<ListMarker> first = listMarker(lines[start]);
    if (!first) return start + 1;
    const std::size_t indent = first->indent;
    const bool ordered = first->ordered;
    const char* tag = ordered ? "ol" : "ul";
    out_ += '<';
    out_ += tag;
    out_ += ">\n";
    auto isBlank = [&](std::size_t k) { return trimmedOf(lines[k]).empty(); };
    std::size_t i = start;
    while (i < lines.size() && !budget_.spent()) {
        std::optional<ListMarker> marker = listMarker(lines[i]);
        // A marker of the other sort ends this list, so "1. b" after "- a" is left for the caller,
        // which opens a new list with it.
        if (!marker || marker->indent != indent || marker->ordered != ordered) break;
        std::vector<Line> item{marker->content};
        std::size_t end = lines.size();
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const Line& line = lines[j];
            if (!isBlank(j)) {
                std::optional<ListMarker> inner = listMarker(line);
                // A marker at the same or a smaller indent starts a sibling or belongs to an outer
                // list. A deeper one stays in the item and becomes a nested list when its body is
                // rendered.
                if (inner && inner->indent <= indent) {
                    end = j;
                    break;
                }
                // "- " with nothing after it does not take an unindented line below it, whereas "-
                // a" does, as more of its paragraph.
                if (!inner && line.lead <= indent && item.back().text.empty()) {
                    end = j;
                    break;
                }
                // Bounded by the line's own lead so that no text is cut. Under "- a", the line "
                // - b" becomes "- b", and a line with one leading space loses just that one.
                item.push_back(dropped(line, std::min(indent + 2, line.lead)));
            } else if (j + 1 < lines.size() && lines[j + 1].lead > indent) {
                // The blank line stays in the item, to part its paragraphs, only if the very next
                // line is indented deeper than the marker; two empty lines in a row end the item.
                item.push_back(Line{});
            } else {
                end = j;
                break;
            }
        }
        const char* checkbox = "";
        std::string_view head = item.front().text;
        if (head.starts_with("[ ] ")) {
            checkbox = R"(<input type="checkbox" disabled>)";
            item.front() = dropped(item.front(), 4);
        } else if (head.starts_with("[x] ") || head.starts_with("[X] ")) {
            checkbox = R"(<input type="checkbox" checked disabled>)";
            item.front() = dropped(item.front(), 4);
        }
        out_ += "<li>";
        out_ += checkbox;
        // An item of one line skips the block tests, so "# x" in it stays text. A longer one is
        // rendered as a body of its own, one level deeper.
        if (item.size() == 1) out_ += inlineHTML(item.front().text);
        else blocks(item, depth + 1, true);
        out_ += "</li>\n";
        i = end;
        // Steps over a blank line only when a marker of the same indent follows directly, which
        // keeps spaced items in one list.
        while (i + 1 < lines.size() && isBlank(i)) {
            std::optional<ListMarker> next = listMarker(lines[i + 1]);
            if (!next || next->indent != indent) break;
            ++i;
        }
    }
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
    return i;
}

}  // namespace

std::string Markdown::escape(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

std::string Markdown::html(std::string_view markdown) {
    markdown::RenderBudget budget;
    return html(markdown, budget);
}

std::string Markdown::html(std::string_view whole, markdown::RenderBudget& budget) {
    const std::string_view markdown = budget.admitted(whole);
    std::string text;
    text.reserve(markdown.size());
    std::size_t from = 0;
    for (std::size_t at = markdown.find_first_of("\r\t"); at != std::string_view::npos;
         at = markdown.find_first_of("\r\t", from)) {
        text.append(markdown, from, at - from);
        // A tab becomes four spaces whatever its column, so later steps count spaces only. "\r\n"
        // loses its carriage return here.
        if (markdown[at] == '\t') text += "    ";
        else if (at + 1 >= markdown.size() || markdown[at + 1] != '\n') text += '\r';  // a lone carriage return stays
        from = at + 1;
    }
    text.append(markdown, from);
    std::vector<Line> lines;
    // The lines are views into `text`, which must not change from here until the rendering is
    // done.
    for (std::string_view line : markdown::splitLines(text)) lines.push_back(lineOf(line));
    std::string out;
    Renderer(out, budget).blocks(lines, 0, false);
    return out;
}

}  // namespace vexo::peephole
