// The incremental HTTP/1.1 request parser of the agent endpoint: head terminator search that
// resumes where it stopped, request line, headers and a Content-Length body.

#include "Wire/HTTPRequest.h"

#include "Base/Utf8Repair.h"

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace vexo::wire {

namespace {

constexpr std::string_view terminator = "\r\n\r\n";

// The tab and the Unicode space separators (general category Zs).
bool isSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence starting at `i`, and its length.
char32_t codePointAt(std::string_view s, std::size_t i, std::size_t& length) {
    // The cast through uint8_t matters: where char is signed, a byte such as 0xC2 would otherwise
    // widen to a huge value and miss the length tests.
    auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[k])); };
    const char32_t b0 = b(i);
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    // The lead byte alone decides the length, and the following bytes are read unchecked, so the
    // text must be well-formed. U+00A0 is C2 A0: (0x02 << 6) | 0x20 = 0xA0.
    if (b0 < 0xE0) {
        length = 2;
        return ((b0 & 0x1F) << 6) | (b(i + 1) & 0x3F);
    }
    if (b0 < 0xF0) {
        length = 3;
        return ((b0 & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    }
    length = 4;
    return ((b0 & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
}

// Space separators removed from both ends of well-formed UTF-8 (line breaks stay).
std::string_view trimmedSpaces(std::string_view text) {
    std::size_t begin = 0, length = 0;
    while (begin < text.size() && isSpace(codePointAt(text, begin, length))) begin += length;
    std::size_t end = text.size();
    while (end > begin) {
        // Going backwards, continuation bytes (10xxxxxx) are skipped until the lead byte, so a
        // multi-byte space is tested and removed as a whole.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        if (!isSpace(codePointAt(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

HTTPRequest::Parse invalid(std::string status, std::string reason) {
    return {HTTPRequest::Invalid{std::move(status), std::move(reason)}};
}

// "64 KiB", "4 MiB", "1000 bytes".
std::string sizeText(std::size_t bytes) {
    // A unit is used only when it divides evenly: 1572864 becomes "1536 KiB" and 1536 stays "1536
    // bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

HTTPRequest::Parse headTooLarge(HTTPRequest::Limits limits) {
    return invalid("431 Request Header Fields Too Large", "header block over " + sizeText(limits.head));
}

// There is always at least one line, even for an empty head, which lets `parse` call front()
// without a check. The views point into `head`, which must outlive them.
std::vector<std::string_view> linesOf(std::string_view head) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(head.substr(start));
            return lines;
        }
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
}

// Splits at single spaces and drops empty pieces; only the first two pieces are needed.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // Stopping at two words means that whatever follows the path, such as the HTTP version, is not
    // looked at.
    while (i < line.size() && words.size() < 2) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

void lowerASCII(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// A header line splits at its first colon that ends a non-empty name (leading colons are
// skipped); a line with no name or nothing after the colon gives nothing.
bool splitHeader(std::string_view line, std::string_view& name, std::string_view& value) {
    std::size_t start = 0;
    while (start < line.size() && line[start] == ':') ++start;
    const std::size_t colon = line.find(':', start);
    if (start >= line.size() || colon == std::string_view::npos) return false;
    name = line.substr(start, colon - start);
    value = line.substr(colon + 1);
    return !value.empty();
}

// Digits only, fitting a signed 64-bit integer.
bool parseLength(std::string_view text, std::uint64_t& length) {
    if (text.empty()) return false;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so `value` cannot overflow. For 9223372036854775807 the last
        // step compares 922337203685477580 with (max - 7) / 10, which is equal and passes; with a
        // final 8 the bound drops by one and the number is refused.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    length = value;
    return true;
}

}  // namespace

// Called again with all the data so far each time more arrives; nothing is kept between calls. The
// answer is a request, an error with its status, or Incomplete with the offset to resume from and
// the total size needed to get further.
HTTPRequest::Parse HTTPRequest::parse(std::string_view data, std::size_t from, Limits limits) {
    // Steps back three bytes because the four-byte terminator may straddle two reads: if the
    // earlier data ended in "\r\n\r", only the last "\n" is new.
    const std::size_t start = std::min(from >= 3 ? from - 3 : 0, data.size());
    const std::size_t end = data.find(terminator, start);
    if (end == std::string_view::npos) {
        if (data.size() > limits.head) return headTooLarge(limits);
        return {Incomplete{data.size(), data.size() + 1}};
    }
    if (end > limits.head) return headTooLarge(limits);

    // Repaired first because `trimmedSpaces` needs well-formed UTF-8. The lines, words and
    // Content-Length views below all point into `head`, so it must live until the end of the call.
    const std::string head = base::repairUtf8(data.substr(0, end));
    const std::vector<std::string_view> lines = linesOf(head);
    const std::vector<std::string_view> words = wordsOf(lines.front());
    if (words.size() < 2) return invalid("400 Bad Request", "request line needs a method and a path");

    HTTPRequest request;
    request.method = std::string(words[0]);
    request.path = std::string(words[1]);
    std::set<std::string_view> lengths;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view name, value;
        // A line that does not split is skipped and does not fail the request.
        if (!splitHeader(lines[i], name, value)) continue;
        std::string key(name);
        lowerASCII(key);
        const std::string_view trimmed = trimmedSpaces(value);
        // Collected as trimmed text in a set, so a repeated equal value counts once. Values that
        // differ only in spelling, such as "5" and "05", count as two and are refused below.
        if (key == "content-length") lengths.insert(trimmed);
        // Names are stored in lower case, and when a header repeats, the last value replaces the
        // earlier ones.
        request.headers.insert_or_assign(std::move(key), std::string(trimmed));
    }

    if (lengths.size() > 1) return invalid("400 Bad Request", "Content-Length given twice with different values");
    std::uint64_t length = 0;
    if (!lengths.empty() && !parseLength(*lengths.begin(), length))
        return invalid("400 Bad Request", "Content-Length is not a number");
    // Checked before any of the body is awaited, so an oversized request is refused from its head
    // alone. It also bounds `length` before it is added to `bodyStart`.
    if (length > limits.body) return invalid("413 Content Too Large", "body over " + sizeText(limits.body));

    const std::size_t bodyStart = end + terminator.size();
    // Here the resume offset is 0, not the data size: the terminator has already arrived, and a
    // search starting after it would miss it. With `bodyStart` 50 and a length of 10, the needed
    // size is 60.
    if (data.size() - bodyStart < length) return {Incomplete{0, bodyStart + length}};
    // The body is taken from the raw data, not the repaired head, so its bytes stay as sent. Bytes
    // beyond `length` are left out of it.
    request.body = std::string(data.substr(bodyStart, length));
    return {std::move(request)};
}

}  // namespace vexo::wire
