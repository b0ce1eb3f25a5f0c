#pragma once

// A message sent from this side that the agent's transcript does not show yet (`Pending`): its
// states (queued, held behind a prompt, failed, delivered), how it is recognised among the
// transcript's user entries, and the picture files it mentions. A plain value, any thread.

#include "Base/Dates.h"
#include "Base/Uuid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::transcripts {
struct Entry;
}

namespace vexo::parley {

struct Pending {
    // Finds picture file mentions; always applied case-insensitively.
    static constexpr std::string_view imagePath =
        R"re((?<=^|\s)(?:@"[^"\n]*\.(?:png|jpe?g|gif|webp|heic|tiff?|bmp)"|@?(?:~|/)[^\n]*?\.(?:png|jpe?g|gif|webp|heic|tiff?|bmp)(?=\s|$)))re";
    // Matching looks at this many leading characters of a message the transcript extended.
    static constexpr std::size_t prefixLength = 200;

    Pending(std::string text, bool queued, bool held, std::optional<std::string> failed, bool delivered,
            std::size_t baseline, base::Date sent);

    base::Uuid id;
    std::string text;  // as sent, picture mentions included
    base::Date sent;
    bool queued = false;  // waits in the agent's own input queue
    bool held = false;    // waits until the prompt that blocked it is gone
    std::optional<std::string> failed;
    bool delivered = false;
    std::size_t baseline = 0;  // transcript entries when the message was made

    // The text without picture mentions and numbered picture placeholders, its words joined by
    // single spaces.
    static std::string words(std::string_view text);
    // Whether the entry is this message as the transcript recorded it.
    bool matches(const transcripts::Entry& entry) const;
    // The same rule on texts already reduced by `words`: the message's, and the entry's with
    // whether it carried pictures.
    static bool wordsMatch(std::string_view mine, std::string_view theirs, bool pictures);
    // The picture files mentioned, in order: quotes dropped, "~" expanded.
    std::vector<std::string> imageFiles() const;
    // The text for the pending bubble: picture mentions removed, trimmed.
    std::string shownText() const;

    friend bool operator==(const Pending&, const Pending&) = default;
};

// The text lower-cased, keeping only letters, marks and digits.
std::string squash(std::string_view text);

}  // namespace vexo::parley
