#pragma once

// The hooks of the agent's --settings file, run as the agent runs them: for an event, every
// command of the groups whose "matcher" (a regular expression over the whole tool name or
// notification type; "*" or none matches all) fits, through /bin/sh with the event's JSON on
// standard input, each within its "timeout" in seconds (default 60), one after the other.
// Failures of a hook change nothing.

#include "Base/Json.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vexo::fakeagent {

class Hooks {
public:
    // No hooks without a file or when it is unreadable.
    static Hooks load(const std::optional<std::string>& settingsFile);

    // `subject` is what the matcher is held against: the tool name or the notification type.
    void run(const std::string& event, const std::optional<std::string>& subject, base::Json input) const;

private:
    base::Json hooks_;
};

}  // namespace vexo::fakeagent
