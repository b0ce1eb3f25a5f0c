#pragma once

// Writing a `Json` tree as JSON text. Integers are written as they are; a floating value that is
// whole and smaller than 10^15 in magnitude is written without fraction or exponent (3.0 as "3",
// -0.0 as "0"), any other in the shortest form that reads back to the same double ("2.5",
// "1e+20"); a number kept with its text (Json::bigNumber) is written by its double value too.
// A number that is not finite cannot be written: the write fails as a whole.
// Strings are written as UTF-8; '"', '\\' and control characters are escaped (\n, \t, ... or
// \u001f); each byte of a string that is not part of valid UTF-8 is written as U+FFFD, so the
// output is always valid JSON.
// Pure functions, any thread.

#include "Base/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo::base {

enum class JsonLayout {
    compact,  // {"a":[1,2]}
    pretty,   // two spaces per level, one member or element per line, "key" : value
};

enum class JsonKeyOrder {
    stored,  // as the object holds them
    sorted,  // ascending byte order; members with equal keys keep their order
};

enum class JsonSlash {
    escaped,  // "/" written as "\/"
    plain,
};

struct JsonWriteOptions {
    JsonLayout layout = JsonLayout::compact;
    JsonKeyOrder keys = JsonKeyOrder::stored;
    JsonSlash slash = JsonSlash::escaped;
};

// The text of `value`; nothing when it holds a number that is not finite (anywhere inside).
std::optional<std::string> writeJson(const Json& value, const JsonWriteOptions& options = {});

// Appends the text of `value` to `out`; on failure returns false and leaves `out` as it was.
bool appendJson(std::string& out, const Json& value, const JsonWriteOptions& options = {});

// Pieces for callers that write JSON without building a tree.
void appendJsonString(std::string& out, std::string_view text, JsonSlash slash = JsonSlash::escaped);
bool appendJsonNumber(std::string& out, double number);  // false (out unchanged) when not finite

}  // namespace vexo::base
