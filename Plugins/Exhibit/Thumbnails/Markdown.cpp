// Markdown and plain text as the thumbnail pages.

#include "Thumbnails/Markdown.h"

#include <unicode/unistr.h>

#include <vector>

namespace vexo::exhibit::Markdown {

namespace {

// Builds a complete HTML page string from Markdown or plain text. `html` takes the text line by
// line, carrying from one line to the next just whether a fence is open, and passes the words of
// each block outside a fence through `inlineHTML`. `plain` parses nothing and puts the start of
// the text into one preformatted block. Both escape the source before wrapping it in elements, and
// both start from the same head, so the two kinds of page share one style.
constexpr std::size_t plainLength = 8000;

// Ends with the body element open: each page maker adds its content and then closes it.
constexpr std::string_view markdownHead =
    "<!doctype html><meta charset=\"utf-8\"><style>\n"
    "body{font:26px/1.5 -apple-system,system-ui,sans-serif;color:#1d1d1f;background:#fff;margin:56px 72px}\n"
    "h1{font-size:52px;margin:0 0 20px}h2{font-size:38px;margin:28px 0 12px}h3{font-size:30px;margin:24px 0 10px}\n"
    "p,li,blockquote{margin:0 0 10px}blockquote{color:#666;border-left:3px solid #ddd;padding-left:12px}\n"
    "pre,code{font:22px/1.45 ui-monospace,Menlo,monospace}pre{background:#f5f5f7;padding:14px;border-radius:8px;white-space:pre-wrap}\n"
    "</style><body>";

// Quotes stay as they are, because the result is put between elements and not into an attribute.
// Going byte by byte is sound for UTF-8, where the bytes of a longer character never equal one of
// these three.
std::string markdownEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Each `mark`, the shortest run of one or more characters, `mark` again, wrapped in the element.
std::string markdownSpans(const std::string& text, std::string_view mark, std::string_view element) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t open = text.find(mark, at);
        if (open == std::string::npos) break;
        // The extra 1 demands a character between the marks. In "**b**" the opening mark is at 0,
        // the search starts at 3 and finds the closing one there; "****" has none from 3 on and
        // stays as typed.
        std::size_t close = text.find(mark, open + mark.size() + 1);
        if (close == std::string::npos) break;
        out.append(text, at, open - at);
        out += "<" + std::string(element) + ">";
        out.append(text, open + mark.size(), close - open - mark.size());
        out += "</" + std::string(element) + ">";
        at = close + mark.size();
    }
    // Whatever follows the last whole pair is kept, an opening mark without a partner included.
    out.append(text, at, std::string::npos);
    return out;
}

std::string_view markdownTrimmed(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t");
    // A line of blanks alone gives an empty view, which `html` skips outside a fence.
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The text split at every newline character, a CR LF pair giving an empty line between.
std::vector<std::string_view> markdownLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t width = 0;
        unsigned char c = static_cast<unsigned char>(text[at]);
        // Besides the one-byte newlines, U+0085 (C2 85), U+2028 (E2 80 A8) and U+2029 (E2 80 A9)
        // end a line. The length is checked before each look ahead, so a sequence cut off at the
        // end of the text is not read past.
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') width = 1;
        else if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) width = 2;
        else if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++at;
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        at += width;
        start = at;
    }
    // The rest after the last newline is a line even when empty: "a" and a newline give two lines,
    // and an empty text gives one.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::string inlineHTML(std::string_view line) {
    // Escaping has to come first: done later, it would turn the elements added here into visible
    // text.
    return markdownSpans(markdownSpans(markdownEscaped(line), "**", "b"), "`", "code");
}

std::string html(std::string_view markdown) {
    std::string out;
    bool fenced = false;
    for (std::string_view line : markdownLines(markdown)) {
        std::string_view trimmed = markdownTrimmed(line);
        // Tested before anything else, so a fence can close. The same test opens and closes it,
        // and the rest of the fence line, such as a language name, is dropped.
        if (trimmed.starts_with("```")) {
            out += fenced ? "</pre>" : "<pre>";
            fenced = !fenced;
        } else if (fenced) {
            // The untrimmed line, since indentation counts in code; no spans or headings are
            // looked for here.
            out += markdownEscaped(line) + "\n";
        } else if (!trimmed.empty()) {
            bool done = false;
            for (int level = 6; level >= 1 && !done; --level) {
                std::string marks(static_cast<std::size_t>(level), '#');
                // The space is required, so "### x" matches at level 3 alone, while "#x" and a
                // line with seven marks become paragraphs.
                if (trimmed.starts_with(marks + " ")) {
                    std::string n = std::to_string(level);
                    out += "<h" + n + ">" + inlineHTML(trimmed.substr(marks.size() + 1)) + "</h" + n + ">";
                    done = true;
                }
            }
            if (done) continue;
            // The space keeps a line that opens with bold text, such as "**b** c", from being
            // taken for an item.
            if (trimmed.starts_with("- ") || trimmed.starts_with("* ")) out += "<li>" + inlineHTML(trimmed.substr(2)) + "</li>";
            else if (trimmed.starts_with("> ")) out += "<blockquote>" + inlineHTML(trimmed.substr(2)) + "</blockquote>";
            else out += "<p>" + inlineHTML(trimmed) + "</p>";
        }
    }
    return std::string(markdownHead) + out + "</body>";
}

std::string plain(std::string_view text) {
    // Characters, not bytes: the cut never splits one.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Steps over whole code points and stops at the end of a shorter text. The result counts
    // UTF-16 units, so 8000 characters outside the basic plane give 16000.
    int32_t end = unicode.moveIndex32(0, static_cast<int32_t>(plainLength));
    std::string cut;
    unicode.tempSubString(0, end).toUTF8String(cut);
    // Escaped after the cut, so the limit counts characters of the source and not of the entities.
    return std::string(markdownHead) + "<pre>" + markdownEscaped(cut) + "</pre></body>";
}

}  // namespace vexo::exhibit::Markdown
