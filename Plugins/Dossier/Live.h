#pragma once

// Whether an agent process runs a thread right now, and what it is doing, as the agent's session
// registrations say: the first registration of the thread, in listing order, whose process lives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::dossier {

struct Live {
    enum class Activity { working, waiting, idle };

    std::int32_t pid = 0;
    Activity activity = Activity::idle;
    std::optional<std::string> name;

    friend bool operator==(const Live&, const Live&) = default;

    // "Working", "Waiting for you", "Idle".
    static std::string_view title(Activity activity);
    // "busy" and "shell" work, "waiting" waits, anything else (or nothing) is idle.
    static Activity activityOf(const std::optional<std::string>& status);
    // The thread's live session in the registrations folder; nothing when none runs.
    static std::optional<Live> find(std::string_view id, const std::filesystem::path& registry);
};

}  // namespace vexo::dossier
