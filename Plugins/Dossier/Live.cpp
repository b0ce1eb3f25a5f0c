// The live state of a thread from the agent's session registrations.

#include "Live.h"

#include "Transcripts/SessionRegistrations.h"

namespace vexo::dossier {

std::string_view Live::title(Activity activity) {
    switch (activity) {
        case Activity::working: return "Working";
        case Activity::waiting: return "Waiting for you";
        case Activity::idle: return "Idle";
    }
    return "Idle";
}

// An absent status equals none of the literals, so it falls through to idle. The match is exact:
// "Busy" is idle too.
Live::Activity Live::activityOf(const std::optional<std::string>& status) {
    if (status == "busy" || status == "shell") return Activity::working;
    if (status == "waiting") return Activity::waiting;
    return Activity::idle;
}

std::optional<Live> Live::find(std::string_view id, const std::filesystem::path& registry) {
    std::vector<transcripts::SessionRegistration> live = transcripts::liveSessionRegistrations(registry, id);
    if (live.empty()) return std::nullopt;
    // The check above makes front() valid. The vector is this function's own, so the name can be
    // moved out of it instead of copied.
    transcripts::SessionRegistration& first = live.front();
    return Live{first.pid, activityOf(first.status), std::move(first.name)};
}

}  // namespace vexo::dossier
