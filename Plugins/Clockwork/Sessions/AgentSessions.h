#pragma once

// The host's agent sessions as the automations plug-in reaches them: starting an agent with a
// prompt in a folder (with Claude Code's model and effort defaults), finding installed agents,
// reading a session's activity and last reply, showing a session or opening its conversation
// again, and answering Claude Code's question whether to trust the folder it started in.
// A plain value made from the plug-in's scope and copied freely; main thread.

#include "Kit/Sessions.h"

#include "Runtime/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {
class PluginScope;
}

namespace vexo::clockwork {

class AgentSessions {
public:
    // What a new session is started with; empty choices count as not given.
    struct Start {
        std::string agent;
        std::string folder;
        std::string prompt;
        std::string title;
        std::optional<std::string> model;
        std::optional<std::string> effort;
        std::optional<std::string> permission;
    };

    // How Claude Code asks, on its screen, whether to trust the folder it was started in.
    static constexpr std::string_view trustQuestion = "Is this a project you created or one you trust";

    explicit AgentSessions(std::shared_ptr<PluginScope> scope) : scope_(std::move(scope)) {}

    // Starts a new conversation; throws what the host throws.
    rt::Task<SessionID> start(Start start) const;
    // The core settings "vexo.chat.model" and "vexo.chat.effort" when they hold text, else "opus"
    // and "medium".
    std::string defaultModel() const;
    std::string defaultEffort() const;

    // Answers the trust question of the session, looking once a second, at most `attempts` times.
    // Keys are pressed only while the host reports the session blocked on that question, so text
    // that merely looks like it on the screen never presses Enter into another prompt. True when
    // the keys went out; false when the agent works or idles without the question, or the attempts
    // ran out.
    rt::Task<bool> answerTrust(SessionID session, int attempts = 30) const;
    // The key names that answer the question on this screen, or nothing when it does not show it.
    static std::optional<std::vector<std::string>> trustKeys(std::string_view screen);

    std::optional<SessionActivity> activity(const SessionID& session) const;
    // The first installed agent provider with the id.
    std::optional<AgentInfo> agent(const std::string& id) const;
    rt::Task<std::optional<std::string>> reply(SessionID session, std::string agent, std::string folder) const;

    // Asks the host to show the session; when it cannot and a folder is given, opens the
    // conversation again as a session of the agent (Claude Code when none is named) in the folder.
    void show(const std::string& session, const std::optional<std::string>& agent,
              const std::optional<std::string>& folder) const;

private:
    std::shared_ptr<PluginScope> scope_;
};

}  // namespace vexo::clockwork
