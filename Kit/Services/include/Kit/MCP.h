#pragma once

// MCP tool calls as a plug-in's tool receives them: the call (`MCPCall`) with the calling
// session, its arguments and that session's stage of tabs, and the error a tool throws
// (`MCPToolError`), whose text goes back to the agent. The payload `Contribution::MCPTool` and its
// registrar `PluginScope::mcpTool` are with the contributions and the scope. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/JSONValue.h"
#include "Kit/Sessions.h"
#include "Kit/Workspace.h"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo {

// A tool's failure; its text is the message returned to the agent.
class VEXO_EXPORT MCPToolError : public std::runtime_error {
public:
    explicit MCPToolError(const std::string& description);
    ~MCPToolError() override;

    std::string description() const { return what(); }
};

// The path an agent gave, unchanged; throws MCPToolError, showing the path escaped, when it holds
// a control character (a NUL would cut it short for the system, the others disguise it).
VEXO_EXPORT const std::string& checkedToolPath(const std::string& given);

// Where a tool opens a tab: on the calling session's stage.
enum class MCPPlacement { besideCaller };

// The host's handle on one agent session's stage (its group of tabs).
struct MCPStage {
    std::function<std::vector<OpenTab>()> tabs;
    // Opens a tab of the type (with an optional title and state) and gives its id; nothing when the
    // stage no longer exists.
    std::function<std::optional<UUID>(const std::string& type, const std::optional<std::string>& title,
                                      const std::optional<Data>& state)>
        open;
    std::function<void(const UUID& id)> close;
};

class VEXO_EXPORT MCPCall {
public:
    MCPCall(SessionID session, std::map<std::string, JSONValue> arguments, std::optional<MCPStage> stage);
    ~MCPCall();

    const SessionID& session() const { return session_; }
    const std::map<std::string, JSONValue>& arguments() const { return arguments_; }
    bool hasStage() const { return stage_.has_value(); }

    // The stage's tabs. Throws MCPToolError without a stage.
    std::vector<OpenTab> stageTabs() const;
    // The first stage tab, in the stage's order, whose title is exactly `name`.
    std::optional<OpenTab> tab(const std::string& name) const;
    // Opens a tab on the stage and gives its id. Throws MCPToolError without a stage or when the
    // stage is gone.
    UUID openTab(const std::string& type, const std::optional<std::string>& title,
                 const std::optional<Data>& state, MCPPlacement placement);
    // Closes a tab of the stage. Throws MCPToolError without a stage or when the tab is not on it.
    void closeTab(const UUID& id);

private:
    void requireStage() const;

    SessionID session_;
    std::map<std::string, JSONValue> arguments_;
    std::optional<MCPStage> stage_;
};

}  // namespace vexo
