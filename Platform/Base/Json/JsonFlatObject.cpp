// A hand-written reader for flat JSON objects. It accepts a strict subset of what the parser
// accepts and reads it to the same values; anything else answers false.

#include "Base/JsonFlatObject.h"

#include <simdjson.h>

namespace vexo::base {

namespace {

class FlatReader {
public:
    explicit FlatReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool read(std::vector<FlatJsonMember>& members) {
        // The parser refuses a text with bad UTF-8 anywhere; checking the whole text once is
        // cheaper than checking each string.
        if (!simdjson::validate_utf8(at_, static_cast<std::size_t>(end_ - at_))) return false;
        std::size_t count = 0;
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (!take('}')) {
            do {
                if (count == kFlatJsonMembers) return false;
                if (members.size() == count) members.emplace_back();
                FlatJsonMember& member = members[count];
                skipSpace();
                if (!string(member.key)) return false;
                for (std::size_t i = 0; i < count; ++i)
                    if (members[i].key == member.key) return false;
                skipSpace();
                if (!take(':')) return false;
                skipSpace();
                if (!value(member)) return false;
                ++count;
                skipSpace();
            } while (take(','));
            if (!take('}')) return false;
        }
        skipSpace();
        members.resize(count);
        return at_ == end_;
    }

private:
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool value(FlatJsonMember& member) {
        if (at_ == end_) return false;
        const char* start = at_;
        switch (*at_) {
        case '"': member.kind = FlatJsonMember::Kind::string; return string(member.text);
        case 't': member.kind = FlatJsonMember::Kind::boolean; break;
        case 'f': member.kind = FlatJsonMember::Kind::boolean; break;
        case 'n': member.kind = FlatJsonMember::Kind::null; break;
        default: member.kind = FlatJsonMember::Kind::number; break;
        }
        const bool read = member.kind == FlatJsonMember::Kind::number ? number()
                          : member.kind == FlatJsonMember::Kind::null ? literal("null")
                                                                       : literal("true") || literal("false");
        if (read) member.text.assign(start, at_);
        return read;
    }

    std::size_t digits(std::size_t most) {
        std::size_t count = 0;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9' && count <= most) ++at_, ++count;
        return count;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)? with at most 15 digits on either side of the point: a number any
    // reader holds exactly as a double. Exponents and longer numbers go to the parser.
    bool number() {
        take('-');
        if (at_ == end_) return false;
        if (*at_ == '0') ++at_;
        else if (std::size_t whole = digits(15); whole == 0 || whole > 15) return false;
        if (take('.'))
            if (std::size_t fraction = digits(15); fraction == 0 || fraction > 15) return false;
        return at_ == end_ || (*at_ != 'e' && *at_ != 'E' && !(*at_ >= '0' && *at_ <= '9'));
    }

    // A string with the plain escapes; a \u escape or a control character goes to the parser.
    bool string(std::string& out) {
        if (!take('"')) return false;
        out.clear();
        const char* run = at_;
        while (at_ != end_) {
            const unsigned char c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                out.append(run, at_);
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                ++at_;
                continue;
            }
            out.append(run, at_);
            if (++at_ == end_) return false;
            switch (*at_) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: return false;
            }
            run = ++at_;
        }
        return false;
    }

    const char* at_;
    const char* end_;
};

}  // namespace

bool readFlatJsonObject(std::string_view text, std::vector<FlatJsonMember>& members) {
    return FlatReader(text).read(members);
}

}  // namespace vexo::base
