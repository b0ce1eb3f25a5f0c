#pragma once

// Percent-encoding as URLs and the freedesktop Trash write paths: bytes outside a plain set become
// "%XX" with upper-case digits, and "%XX" reads back as its byte. Pure functions, any thread.

#include <string>
#include <string_view>

namespace vexo::base {

// The value of one hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char ch) noexcept;

// Every byte for which `plain` is false as "%XX"; the rest as they are.
std::string percentEncode(std::string_view text, bool (*plain)(unsigned char));

// A path with letters, digits, "-", ".", "_", "~" and "/" kept and every other byte encoded.
std::string percentEncodePath(std::string_view path);

// One path segment: letters, digits, "-", ".", "_" and "~" kept, every other byte ("/" too)
// encoded, so the text stays one segment.
std::string percentEncodeSegment(std::string_view text);

// A text for a URL's query: letters, digits and -._~!$&'()*+,;=:@/? kept (so "&" and "=" stay as
// they are), every other byte encoded.
std::string percentEncodeQuery(std::string_view text);

// Each "%" followed by two hexadecimal digits as its byte; any other "%" stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace vexo::base
