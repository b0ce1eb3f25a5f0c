// Running the hooks of the agent's settings file.

#include "Hooks.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/Process.h"

#include <chrono>
#include <regex>

namespace vexo::fakeagent {

namespace {

// Loads the "hooks" object of a settings file and, for an event, walks its groups and their
// commands in file order. The matcher decides per group, and entries of an unexpected shape are
// skipped rather than reported. Every command of one run gets the same serialized input.
bool matches(const base::Json& group, const std::optional<std::string>& subject) {
    std::optional<std::string> matcher = group.stringAt("matcher");
    if (!matcher || matcher->empty() || *matcher == "*") return true;
    // An event without a subject reaches only the groups that match everything.
    if (!subject) return false;
    try {
        // The whole subject has to match: "Edit|Write" fits "Write" but not "WriteFile". An
        // invalid pattern fits nothing.
        return std::regex_match(*subject, std::regex(*matcher));
    } catch (const std::regex_error&) {
        return false;
    }
}

}  // namespace

Hooks Hooks::load(const std::optional<std::string>& settingsFile) {
    Hooks hooks;
    if (!settingsFile) return hooks;
    try {
        base::Json settings = base::parseJson(base::readTextFile(*settingsFile));
        // Anything but an object is ignored.
        if (const base::Json* found = settings.find("hooks"); found && found->asObject()) hooks.hooks_ = *found;
    } catch (const std::exception&) {
    }
    return hooks;
}

void Hooks::run(const std::string& event, const std::optional<std::string>& subject, base::Json input) const {
    const base::Json* groups = hooks_.find(event);
    if (!groups || !groups->asArray()) return;
    // Put at the front so the event name leads the JSON; the input is a copy, so the caller's
    // value stays unchanged.
    if (base::JsonObject* fields = input.asObject()) fields->insert(fields->begin(), {"hook_event_name", event});
    std::string text = *base::writeJson(input);
    for (const base::Json& group : *groups->asArray()) {
        if (!matches(group, subject)) continue;
        const base::Json* commands = group.find("hooks");
        if (!commands || !commands->asArray()) continue;
        for (const base::Json& hook : *commands->asArray()) {
            std::optional<std::string> command = hook.stringAt("command");
            if (hook.stringAt("type") != "command" || !command) continue;
            std::int64_t seconds = 60;
            // A timeout that is no integer leaves the 60 seconds in place.
            if (const base::Json* timeout = hook.find("timeout"); timeout && timeout->asInt64()) seconds = *timeout->asInt64();
            base::RunRequest request;
            request.command = base::ProcessCommand{"/bin/sh", {"-c", *command}, std::nullopt, std::nullopt};
            request.input = std::vector<std::uint8_t>(text.begin(), text.end());
            request.timeout = std::chrono::seconds(seconds);
            base::runProcess(request);
        }
    }
}

}  // namespace vexo::fakeagent
