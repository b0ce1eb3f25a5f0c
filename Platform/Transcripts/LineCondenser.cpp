// Condensing a long JSON line: long strings cut, base64 data emptied, in one pass over its bytes.

#include "LineCondenser.h"

#include <array>
#include <cstring>

namespace vexo::transcripts {

namespace {

// Bytes are copied into one bounded buffer by a scan with two states, outside and inside a string.
// That state lives in members, so a line may be fed in pieces split anywhere, even between a
// backslash and the byte it escapes. What becomes of a long string is settled only at its closing
// quote or in finish, once all its bytes have been classified. The order for each line is reset,
// feed as often as needed, then finish once; an overflow lasts until the next reset.
constexpr std::string_view cutMark = "\\n\xE2\x80\xA6";  // an escaped line feed and an ellipsis

// Indexed by unsigned byte value, so bytes above 127 are valid indexes and count as not base64.
// The characters - and _ are absent, so a long string containing them is cut rather than emptied.
constexpr std::array<bool, 256> base64Table = [] {
    std::array<bool, 256> table{};
    for (char c = 'A'; c <= 'Z'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = true;
    table['+'] = table['/'] = table['='] = true;
    return table;
}();

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of the four hex digits at `at`.
unsigned hex4(std::string_view text, std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        // Relies on isHex having passed the digits; setting bit 0x20 turns A-F into a-f. For 00e9
        // the last two steps give 14, then 14 * 16 + 9 = 233.
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// The length of the longest prefix of a string's raw content that ends between two whole
// characters: no escape, UTF-8 sequence or surrogate pair is split.
std::size_t wholePrefix(std::string_view content) {
    std::size_t at = 0;
    while (at < content.size()) {
        auto c = static_cast<unsigned char>(content[at]);
        std::size_t length = 1;
        if (c == '\\') {
            if (at + 1 >= content.size()) break;
            if (content[at + 1] != 'u') {
                length = 2;
            } else {
                if (at + 6 > content.size()) break;
                for (std::size_t i = at + 2; i < at + 6; ++i)
                    if (!isHex(content[i])) return at;
                length = 6;
                unsigned unit = hex4(content, at + 2);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // A high surrogate stays only with its low half.
                    if (at + 12 > content.size() || content[at + 6] != '\\' || content[at + 7] != 'u') break;
                    length = 12;
                }
            }
        } else if (c >= 0xF0) {
            length = 4;
        } else if (c >= 0xE0) {
            length = 3;
        } else if (c >= 0xC0) {
            length = 2;
        }
        // A sequence running past the end is left out whole: two letters and the first two bytes
        // of a three-byte character give 2.
        if (at + length > content.size()) break;
        at += length;
    }
    return at;
}

}  // namespace

LineCondenser::LineCondenser(Limits limits) : limits_(limits) {
    // append never lets the text pass limit, so this one reservation suffices and leaves padding
    // bytes of storage behind the result.
    out_.reserve(limits_.limit + limits_.padding);
}

// The base64 flag and the string counters need no reset, since feed sets them at each opening
// quote.
void LineCondenser::reset() {
    out_.clear();
    overflow_ = false;
    inString_ = false;
    escaped_ = false;
}

void LineCondenser::append(std::string_view bytes) {
    if (overflow_) return;
    // All or nothing: a piece that does not fit is dropped whole. Reaching the limit exactly is
    // allowed.
    if (out_.size() + bytes.size() > limits_.limit) {
        overflow_ = true;
        return;
    }
    out_.append(bytes);
}

void LineCondenser::feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && !overflow_) {
        if (!inString_) {
            const void* quote = std::memchr(bytes.data() + at, '"', bytes.size() - at);
            std::size_t end = quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - bytes.data()) + 1
                                    : bytes.size();
            append(bytes.substr(at, end - at));
            at = end;
            if (quote) {
                inString_ = true;
                escaped_ = false;
                base64_ = true;
                // Taken after the opening quote was copied, so shrinking to this point leaves the
                // quote in place.
                stringStart_ = out_.size();
                stringBytes_ = 0;
            }
            continue;
        }
        // Inside a string: copy while within `keep`, note whether it stays base64.
        std::size_t runStart = at;
        bool closed = false;
        // Scans the string's bytes beyond keep too, as one late character outside the base64 set
        // decides between emptying and cutting.
        for (; at < bytes.size(); ++at) {
            auto c = static_cast<unsigned char>(bytes[at]);
            if (escaped_) {
                escaped_ = false;
                // An escaped slash is still base64, since JSON may write / as \/.
                if (c != '/') base64_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                closed = true;
                break;
            } else if (!base64Table[c]) {
                base64_ = false;
            }
        }
        std::size_t run = at - runStart;
        if (stringBytes_ < limits_.keep) {
            // With keep at 32768 and 32760 bytes already seen, a run of 100 copies 8; later runs
            // are only counted.
            std::size_t room = limits_.keep - stringBytes_;
            append(bytes.substr(runStart, std::min(run, room)));
        }
        stringBytes_ += run;
        if (closed) {
            // A string of exactly keep bytes stays unchanged.
            if (stringBytes_ > limits_.keep) closeLongString();
            append("\"");
            inString_ = false;
            // Steps over the closing quote, which would otherwise open a new string.
            ++at;
        }
    }
}

void LineCondenser::closeLongString() {
    if (overflow_) return;
    if (base64_) {
        out_.resize(stringStart_);
        return;
    }
    std::string_view content(out_.data() + stringStart_, out_.size() - stringStart_);
    // The prefix is measured before the buffer shrinks, while the view still covers the content.
    // The mark then goes through append, so it counts towards the limit.
    out_.resize(stringStart_ + wholePrefix(content));
    append(cutMark);
}

std::optional<std::string_view> LineCondenser::finish() {
    // Handles a line that ended inside a long string; no closing quote is added.
    if (inString_ && stringBytes_ > limits_.keep) closeLongString();
    if (overflow_) return std::nullopt;
    return std::string_view(out_);
}

}  // namespace vexo::transcripts
