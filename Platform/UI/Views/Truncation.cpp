// Cutting texts that do not fit: the environment key and the rule the driver reads texts by.

#include "UI/Truncation.h"

#include "UI/View.h"

#include "Base/Graphemes.h"

#include <vector>

namespace vexo::ui {

// A text is cut at its end unless a mode was set around it.
const EnvironmentKey<TruncationMode> truncationModeKey{"vexo.ui.truncationMode", [] { return TruncationMode::tail; }};

std::string_view toString(TruncationMode mode) {
    switch (mode) {
    case TruncationMode::head: return "head";
    case TruncationMode::middle: return "middle";
    case TruncationMode::tail: return "tail";
    }
    // Reached for a value outside the enumerators; the answer is then the key's default mode.
    return "tail";
}

// Shortens a text to at most `capacity` user-perceived characters, the ellipsis included. Counting
// graphemes instead of bytes keeps an accented letter or a composed emoji from being split.
std::string truncated(std::string_view text, TruncationMode mode, std::size_t capacity) {
    std::vector<std::string_view> characters = base::graphemes(text);
    if (characters.size() <= capacity) return std::string(text);
    // Without room for even the ellipsis nothing is left. The check also protects the subtraction
    // below, which would wrap around for an unsigned zero.
    if (capacity == 0) return {};
    // One place goes to the ellipsis. With a capacity of 1 nothing else is kept, and the three
    // modes all give the bare ellipsis.
    const std::size_t kept = capacity - 1;
    auto join = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += characters[i];
        return out;
    };
    const std::string ellipsis = "\u2026";
    switch (mode) {
    // For "abcdef" and a capacity of 4, three characters are kept: head gives "…def", tail "abc…"
    // and middle "ab…f".
    case TruncationMode::head: return ellipsis + join(characters.size() - kept, characters.size());
    case TruncationMode::tail: return join(0, kept) + ellipsis;
    case TruncationMode::middle: {
        // An odd number of kept characters gives the extra one to the front: 3 splits into 2 and
        // 1.
        std::size_t front = (kept + 1) / 2;
        return join(0, front) + ellipsis + join(characters.size() - (kept - front), characters.size());
    }
    }
    return std::string(text);
}

View View::truncationMode(TruncationMode mode) const& { return View(*this).truncationMode(mode); }
View View::truncationMode(TruncationMode mode) && { return std::move(*this).environment(truncationModeKey, mode); }

}  // namespace vexo::ui
