// Writing Json trees as text: compact or pretty, keys stored or sorted, "/" escaped or not.

#include "Base/JsonWriter.h"

#include "JsonTextScan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace vexo::base {

namespace {

// 0: copied as it is; 1: needs a look (escape, "/" or a UTF-8 sequence).
constexpr std::array<std::uint8_t, 256> kAttention = [] {
    // Entries stay 0 unless set here, so printable ASCII and 0x7F are copied untouched. Every byte
    // from 0x80 up is marked, since whether it belongs to a valid sequence depends on the bytes
    // around it.
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 1;
    for (int c = 0x80; c < 0x100; ++c) table[c] = 1;
    table['"'] = 1;
    table['\\'] = 1;
    table['/'] = 1;
    return table;
}();

void appendEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    // The array has no terminating zero, so its length has to be passed.
    out.append(escape, sizeof escape);
}

// The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters, so
// the buffer cannot run out and the result needs no error check.
template <typename Integer>
void appendInteger(std::string& out, Integer value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Walks the tree recursively: value() hands containers to array() and object(), which call it back
// one level deeper. A false from a number travels straight up and leaves half-written text behind,
// which appendJson cuts off.
class Writer {
public:
    Writer(std::string& out, const JsonWriteOptions& options) : out_(out), options_(options) {}

    bool value(const Json& json, int depth) {
        switch (json.kind()) {
        case JsonKind::null: out_ += "null"; return true;
        case JsonKind::boolean: out_ += *json.asBool() ? "true" : "false"; return true;
        case JsonKind::integer:
            // Integers from 2^63 up have no signed form, so 9223372036854775808 takes the unsigned
            // branch.
            if (std::optional<std::int64_t> i = json.asInt64()) {
                appendInteger(out_, *i);
            } else {
                appendInteger(out_, *json.asUInt64());
            }
            return true;
        case JsonKind::floating: return appendJsonNumber(out_, *json.asDouble());
        case JsonKind::string: appendJsonString(out_, *json.asString(), options_.slash); return true;
        case JsonKind::array: return array(*json.asArray(), depth);
        case JsonKind::object: return object(*json.asObject(), depth);
        }
        return false;
    }

private:
    bool array(const JsonArray& elements, int depth) {
        // Without this case the pretty layout would put the closing bracket of an empty array on a
        // line of its own.
        if (elements.empty()) {
            out_ += "[]";
            return true;
        }
        out_ += '[';
        bool first = true;
        for (const Json& element : elements) {
            separate(first, depth + 1);
            if (!value(element, depth + 1)) return false;
        }
        close(']', depth);
        return true;
    }

    bool object(const JsonObject& members, int depth) {
        if (members.empty()) {
            out_ += "{}";
            return true;
        }
        out_ += '{';
        bool first = true;
        // Captures `first` by reference, so the comma state carries over from member to member in
        // whichever loop runs below.
        auto member = [&](const JsonMember& m) {
            separate(first, depth + 1);
            appendJsonString(out_, m.key, options_.slash);
            out_ += options_.layout == JsonLayout::pretty ? " : " : ":";
            return value(m.value, depth + 1);
        };
        if (options_.keys == JsonKeyOrder::sorted) {
            // Sorts pointers, so the tree stays unchanged and no key or value is copied.
            std::vector<const JsonMember*> sorted;
            sorted.reserve(members.size());
            for (const JsonMember& m : members) sorted.push_back(&m);
            // Stability keeps duplicates in stored order: b:1, a:2, b:3 is written as a:2, b:1,
            // b:3.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
            for (const JsonMember* m : sorted) {
                if (!member(*m)) return false;
            }
        } else {
            for (const JsonMember& m : members) {
                if (!member(m)) return false;
            }
        }
        close('}', depth);
        return true;
    }

    // Puts the comma before each item but the first, so none is left over at the end. `depth` is
    // that of the item, one more than its container's.
    void separate(bool& first, int depth) {
        if (!first) out_ += ',';
        first = false;
        newline(depth);
    }

    void close(char bracket, int depth) {
        newline(depth);
        out_ += bracket;
    }

    void newline(int depth) {
        if (options_.layout != JsonLayout::pretty) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    std::string& out_;
    const JsonWriteOptions& options_;
};

}  // namespace

std::optional<std::string> writeJson(const Json& value, const JsonWriteOptions& options) {
    std::string out;
    if (!appendJson(out, value, options)) return std::nullopt;
    return out;
}

bool appendJson(std::string& out, const Json& value, const JsonWriteOptions& options) {
    // Text already in `out` belongs to the caller, so a failed write shrinks back to this size
    // rather than clearing.
    std::size_t size = out.size();
    if (Writer(out, options).value(value, 0)) return true;
    out.resize(size);
    return false;
}

// Copies in runs: bytes from `run` to `i` are pending and are flushed only when something else
// must be written. For a"b the quote at 1 flushes a, writes its escape and sets `run` to 2; b
// follows after the loop.
void appendJsonString(std::string& out, std::string_view text, JsonSlash slash) {
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet appended
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!kAttention[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A valid sequence just stays in the pending run.
            if (std::size_t length = utf8SequenceLength(text.substr(i))) {
                i += length;
                continue;
            }
            out.append(text.data() + run, i - run);
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
            // Skips a single byte, so the next one is judged afresh: C3 28 becomes U+FFFD followed
            // by "(".
            run = ++i;
            continue;
        }
        if (c == '/' && slash == JsonSlash::plain) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        if (c == '/') {
            out += "\\/";
        } else {
            appendEscape(out, c);
        }
        run = ++i;
    }
    out.append(text.data() + run, i - run);
    out += '"';
}

bool appendJsonNumber(std::string& out, double number) {
    // Must come before the formatting below, as to_chars would write "inf" or "nan", which JSON
    // does not have.
    if (!std::isfinite(number)) return false;
    // Below 10^15 a whole double converts to a 64-bit integer exactly; 1e15 itself goes on to the
    // shortest form.
    if (std::trunc(number) == number && std::fabs(number) < 1e15) {
        appendInteger(out, static_cast<std::int64_t>(number));  // -0.0 becomes "0"
        return true;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
    return true;
}

}  // namespace vexo::base
