#pragma once

// The host's agent sessions as the automations plug-in reaches them: showing the session behind a
// run's step, or opening its conversation again in its folder when the host no longer has it.
// Made from the plug-in's scope; main thread.

#include <memory>
#include <optional>
#include <string>

namespace vexo {
class PluginScope;
}

namespace vexo::clockwork {

class AgentSessions {
public:
    explicit AgentSessions(std::shared_ptr<PluginScope> scope) : scope_(std::move(scope)) {}

    // Asks the host to show the session; when it cannot and a folder is given, opens the
    // conversation again as a session of the agent (Claude Code when none is named) in the folder.
    void show(const std::string& session, const std::optional<std::string>& agent,
              const std::optional<std::string>& folder) const;

private:
    std::shared_ptr<PluginScope> scope_;
};

}  // namespace vexo::clockwork
