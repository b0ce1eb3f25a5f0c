#pragma once

// Reading a small JSON object whose members are all plain strings, short numbers, true, false or
// null, without building a tree: what a log line's object usually is. Whatever it cannot read so
// (another kind of value, an escape beyond the plain ones, a long number, a repeated key, more
// than `kFlatJsonMembers` members, or text that is not JSON) it leaves to the parser, so a caller
// that parses on `false` always gets the parser's answer.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::base {

inline constexpr std::size_t kFlatJsonMembers = 16;

struct FlatJsonMember {
    enum class Kind { string, number, boolean, null };
    std::string key;
    Kind kind = Kind::null;
    std::string text;  // a string's value unescaped; a number or literal as written
};

// Fills `members` (its strings' room is reused between calls) and answers true when `text` is
// such an object; false leaves `members` unspecified.
bool readFlatJsonObject(std::string_view text, std::vector<FlatJsonMember>& members);

}  // namespace vexo::base
