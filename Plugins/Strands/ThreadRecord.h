#pragma once

// One agent thread as the thread index holds it (`ThreadRecord`), the agent process running it
// (`ThreadRecord::Live`) and what that process is doing (`ThreadRecord::Live::Activity`). Plain
// values, copied freely between the index's background scan and the main thread.

#include "Kit/Forward.h"
#include "Kit/Sessions.h"
#include "Kit/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::strands {

struct ThreadRecord {
    struct Live {
        enum class Activity { working, waiting, idle };

        std::int32_t pid = 0;
        Activity activity = Activity::idle;
        std::optional<std::string> name;  // the session's name

        friend bool operator==(const Live&, const Live&) = default;
    };

    std::string id;
    std::string title;
    std::optional<std::string> folder;
    std::optional<URL> transcript;  // a file URL
    Date lastActivity;
    std::string preview;
    std::optional<Live> live;
    std::string agent = "claude";

    // The last path component of the folder, or "Unknown" without one.
    std::string project() const;

    friend bool operator==(const ThreadRecord&, const ThreadRecord&) = default;
};

using Activity = ThreadRecord::Live::Activity;

// The stored names "working", "waiting", "idle".
std::string_view toString(Activity activity);
// The activity whose stored name is exactly the text.
std::optional<Activity> activityFromString(std::string_view text);
// "Working", "Waiting for you", "Idle".
std::string_view title(Activity activity);
// A session registration's "status": "busy" and "shell" are working, "waiting" is waiting,
// anything else (or none) idle. Exact comparison.
Activity activityFromRegistry(const std::optional<std::string>& status);
// A host session's activity: blocked is waiting, working is working, idle and ended are idle.
Activity activityFromSession(const SessionActivity& activity);

}  // namespace vexo::strands
