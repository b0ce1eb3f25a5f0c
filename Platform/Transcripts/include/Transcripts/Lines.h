#pragma once

// Text helpers that the transcript parsers and the views use to turn JSON values into display
// text: timestamps, pretty JSON, the text of content lists, first lines and short paths. Pure
// functions, any thread. A value argument is a pointer: null stands for a missing key.

#include "Base/Dates.h"
#include "Base/Json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::transcripts {

struct Lines {
    // An ISO 8601 internet date-time string, with or without fractional seconds, zone required;
    // nothing for any other value.
    static std::optional<base::Date> date(const base::Json* value);

    // A string as it is; an object or array as pretty JSON (two spaces per level, keys sorted, "/"
    // unescaped); either cut at 6000 characters. Anything else gives the empty text.
    static std::string pretty(const base::Json* value);

    // A string as it is; a list of objects as the "text" strings of its elements joined by line
    // feeds. Anything else (a list with an element that is not an object, too) gives the empty text.
    static std::string text(const base::Json* value);

    // The first non-empty line (the whole text when there is none), trimmed of spaces and tabs,
    // cut at `max` characters with an ellipsis.
    static std::string firstLine(std::string_view text, std::size_t max = 160);

    // The path relative to `cwd` when it lies inside it; else with the home folder shown as "~";
    // else unchanged.
    static std::string shortPath(std::string_view path, const std::optional<std::string>& cwd);
};

}  // namespace vexo::transcripts
