// Thread records and the names and mappings of their live activity.

#include "ThreadRecord.h"

#include "Kit/Projects.h"

namespace vexo::strands {

// Converts the activity enum to stored and displayed words and back, and maps two outside
// vocabularies onto it: registry status text and host session states. The functions hold no state,
// and activityFromString searches through toString, so both directions share one spelling.
std::string ThreadRecord::project() const { return folder ? lastPathComponent(*folder) : "Unknown"; }

std::string_view toString(Activity activity) {
    switch (activity) {
    case Activity::working: return "working";
    case Activity::waiting: return "waiting";
    case Activity::idle: return "idle";
    }
    // Reached only with a value outside the enum; leaving out a default label lets compilers warn
    // when a new enumerator isn't handled.
    return "idle";
}

std::optional<Activity> activityFromString(std::string_view text) {
    for (Activity activity : {Activity::working, Activity::waiting, Activity::idle})
        if (toString(activity) == text) return activity;
    return std::nullopt;
}

std::string_view title(Activity activity) {
    switch (activity) {
    case Activity::working: return "Working";
    case Activity::waiting: return "Waiting for you";
    case Activity::idle: return "Idle";
    }
    return "Idle";
}

// An empty optional compares unequal to every literal, so a missing status falls through to idle.
Activity activityFromRegistry(const std::optional<std::string>& status) {
    if (status == "busy" || status == "shell") return Activity::working;
    if (status == "waiting") return Activity::waiting;
    return Activity::idle;
}

Activity activityFromSession(const SessionActivity& activity) {
    switch (activity.state()) {
    case SessionActivity::State::blocked: return Activity::waiting;
    case SessionActivity::State::working: return Activity::working;
    case SessionActivity::State::idle:
    case SessionActivity::State::ended: return Activity::idle;
    }
    return Activity::idle;
}

}  // namespace vexo::strands
