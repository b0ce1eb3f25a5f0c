// Display text of transcript values: dates, pretty JSON, content text, first lines, short paths.

#include "Transcripts/Lines.h"

#include "Transcripts/Log.h"

#include "Base/Graphemes.h"
#include "Base/JsonWriter.h"
#include "Base/TextCase.h"
#include "Base/UserFolders.h"

namespace vexo::transcripts {

// Turns JSON values and paths from a transcript into dates and display strings. The JSON readers
// take a pointer that may be null and answer a missing value or an unsuitable type with nothing or
// an empty string. Log::cut bounds the pretty form, while the joined content text is returned
// whole.
std::optional<base::Date> Lines::date(const base::Json* value) {
    const std::string* text = value ? value->asString() : nullptr;
    if (!text) return std::nullopt;
    return base::parseISO8601(*text, base::FractionalSeconds::optional);
}

std::string Lines::pretty(const base::Json* value) {
    if (!value) return {};
    // A string is shown as it stands, without JSON quotes or escapes.
    if (const std::string* text = value->asString()) return Log::cut(*text);
    if (!value->asObject() && !value->asArray()) return {};
    std::optional<std::string> written = base::writeJson(
        *value, {.layout = base::JsonLayout::pretty, .keys = base::JsonKeyOrder::sorted, .slash = base::JsonSlash::plain});
    return written ? Log::cut(*written) : std::string();
}

std::string Lines::text(const base::Json* value) {
    if (!value) return {};
    if (const std::string* text = value->asString()) return *text;
    const base::JsonArray* list = value->asArray();
    if (!list) return {};
    std::string joined;
    bool any = false;
    for (const base::Json& element : *list) {
        // One element that is not an object voids the whole list, even after text was joined; an
        // object without a string "text" is only skipped.
        if (!element.asObject()) return {};
        const base::Json* part = element.find("text");
        const std::string* text = part ? part->asString() : nullptr;
        if (!text) continue;
        // The flag, not joined.empty(), decides on the separator, so an empty first part still
        // counts: "" and "b" give "\nb".
        if (any) joined += '\n';
        joined += *text;
        any = true;
    }
    return joined;
}

std::string Lines::firstLine(std::string_view text, std::size_t max) {
    std::string_view line = text;
    // Empty lines are passed over: for "\n\nab" start goes 0, 1, 2 and the line is "ab".
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            line = text.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    line = base::trimHorizontalSpace(line);
    std::string_view kept = base::graphemePrefix(line, max);
    if (kept.size() == line.size()) return std::string(line);
    return std::string(kept) + "\xE2\x80\xA6";
}

std::string Lines::shortPath(std::string_view path, const std::optional<std::string>& cwd) {
    // The size test keeps the index in range, and the slash test ends the match at a folder name:
    // under "/a/b", "/a/b/c" becomes "c" but "/a/bc" does not match.
    if (cwd && path.size() > cwd->size() && path.starts_with(*cwd) && path[cwd->size()] == '/')
        return std::string(path.substr(cwd->size() + 1));
    return base::abbreviatingHome(std::string(path));
}

}  // namespace vexo::transcripts
