#pragma once

// Small text rules of the plug-ins: trimming white space and line breaks, cutting to a number of
// user-perceived characters, splitting at line breaks, lower case and character classes.
// Pure functions, any thread. Views point into the text given.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::base::text {

// The text without white space and line breaks (Unicode White_Space) at either end.
std::string_view trimmed(std::string_view text);

// The first `count` user-perceived characters (a CR LF pair and a letter with its marks are one).
std::string_view prefix(std::string_view text, std::size_t count);

// The pieces between line breaks (LF, VT, FF, CR, NEL, LS, PS; CR LF counts once), empty pieces
// dropped.
std::vector<std::string_view> lines(std::string_view text);

// The text cut before its first line feed (a CR LF pair counts as one).
std::string_view beforeLineFeed(std::string_view text);

// The text in lower case (Unicode, root locale).
std::string lowercased(std::string_view text);

// The Unicode scalars of UTF-8 text; invalid bytes read as U+FFFD.
std::u32string scalars(std::string_view text);

// Whether the scalar is a letter, a mark or a number (the general categories L*, M* and N*).
bool isLetterMarkOrNumber(char32_t scalar);

// Whether the text holds a control character (U+0000 to U+001F, U+007F to U+009F). A path that
// holds one is refused wherever it comes from outside: a NUL cuts it short for the system, and the
// others make it show as something it is not.
bool hasControlCharacter(std::string_view text);

// Whether `text` is empty or only white space and line breaks.
inline bool isBlank(std::string_view text) { return trimmed(text).empty(); }

}  // namespace vexo::base::text
