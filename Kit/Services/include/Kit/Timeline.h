#pragma once

// An entry of the host's timeline of recent events, as timeline providers
// (Contribution::TimelineProvider) give them; entries with one episode key fold into one line.
// Main thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

struct TimelineEntry {
    enum class Kind { thread, code, automation, artifact };
    enum class State { done, failed, running, needsYou };

    // Entries with the same key belong to one episode; `title` names the episode from the number
    // of its entries.
    struct Episode {
        std::string key;
        std::function<std::string(std::int64_t count)> title;

        Episode() = default;
        Episode(std::string key, std::function<std::string(std::int64_t)> title)
            : key(std::move(key)), title(std::move(title)) {}
    };

    std::string id;
    Date date;
    Kind kind = Kind::thread;
    std::string title;
    std::string detail;
    std::string symbol;
    std::optional<std::string> folder;  // the project folder of the event
    State state = State::done;
    std::optional<Episode> episode;
    std::function<void()> open;
};

inline constexpr std::array<TimelineEntry::Kind, 4> allTimelineEntryKinds{
    TimelineEntry::Kind::thread, TimelineEntry::Kind::code, TimelineEntry::Kind::automation,
    TimelineEntry::Kind::artifact};

VEXO_EXPORT std::string_view toString(TimelineEntry::Kind kind);
template <>
VEXO_EXPORT std::optional<TimelineEntry::Kind> fromString<TimelineEntry::Kind>(std::string_view text);
VEXO_EXPORT std::string_view toString(TimelineEntry::State state);
template <>
VEXO_EXPORT std::optional<TimelineEntry::State> fromString<TimelineEntry::State>(std::string_view text);

}  // namespace vexo
