#pragma once

// Letter case and surrounding white space of UTF-8 text (ICU, root locale): one rule for the kit,
// the transcripts and every plug-in. Pure functions, any thread.

#include <string>
#include <string_view>

namespace vexo::base {

std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);
// The first letter of each word upper-cased, the rest lower-cased ("red" gives "Red", "gpt-5
// mini" gives "Gpt-5 Mini").
std::string capitalized(std::string_view utf8);

// Without the tabs and space separators (general category Zs, the no-break space among them) at
// either end; line breaks stay.
std::string_view trimHorizontalSpace(std::string_view utf8);
// Without white space and line breaks (Unicode White_Space) at either end.
std::string_view trimWhitespace(std::string_view utf8);
// Whether the text is empty once white space and line breaks are trimmed.
bool isBlank(std::string_view utf8);

}  // namespace vexo::base
