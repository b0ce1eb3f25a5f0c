// Showing an agent session behind a step, or opening its conversation again.

#include "Store/AgentSessions.h"

#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"

namespace vexo::clockwork {

void AgentSessions::show(const std::string& session, const std::optional<std::string>& agent,
                         const std::optional<std::string>& folder) const {
    std::shared_ptr<SessionsAccess> sessions = scope_->sessions();
    if (sessions->show(SessionID(session)) || !folder) return;
    AgentStart start;
    start.agent = agent.value_or("claude");
    start.thread = SessionID(session);
    start.folder = *folder;
    sessions->open(start);
}

}  // namespace vexo::clockwork
