#pragma once

// MCP tool calls as a plug-in's tool receives them: the call (`MCPCall`) with the calling
// session, its arguments and that session's stage of tabs, and the error a tool throws
// (`MCPToolError`), whose text goes back to the agent. The host checks every call's arguments
// against the tool's schema before the tool runs (Kit/MCPArguments.h), within `MCPLimits`. The
// payload `Contribution::MCPTool` and its registrar `PluginScope::mcpTool` are with the
// contributions and the scope. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/JSONValue.h"
#include "Kit/Sessions.h"
#include "Kit/Workspace.h"

#include <cstddef>
#include <cstdint>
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

// The most an agent's call may hand a tool, so that no call makes the host or what it stores grow
// without end. Characters are Unicode scalars, as a schema's `maxLength` counts them.
struct MCPLimits {
    // Characters of a text, unless its schema gives a `maxLength`: a tool whose job needs a longer
    // body (a message, a script) raises it there.
    static constexpr std::size_t text = 64 * 1024;
    // Characters of a name or title (an argument called "name", "title" or "label", at any depth),
    // which holds no control character either.
    static constexpr std::size_t name = 200;
    // Items of a list, unless its schema gives a `maxItems`; members of an object beyond those its
    // schema names.
    static constexpr std::size_t list = 100;
    // Tabs a session's stage may hold for its tools to open one more.
    static constexpr std::size_t stageTabs = 32;
};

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

    // The argument as given, of any kind; null when absent or null.
    const JSONValue* argument(const std::string& name) const;
    // Typed reads of one argument. Absent and null read as nothing; a value of another kind throws
    // MCPToolError naming the argument ("days must be a whole number.").
    // A text that must be there ("text is required." otherwise).
    std::string text(const std::string& name) const;
    std::optional<std::string> optionalText(const std::string& name) const;
    // A whole number in the range of 64-bit integers.
    std::optional<std::int64_t> integer(const std::string& name) const;
    std::optional<bool> boolean(const std::string& name) const;
    const JSONValue::Array* list(const std::string& name) const;

    // The stage's tabs. Throws MCPToolError without a stage.
    std::vector<OpenTab> stageTabs() const;
    // The first stage tab, in the stage's order, whose title is exactly `name`.
    std::optional<OpenTab> tab(const std::string& name) const;
    // Opens a tab on the stage and gives its id. Throws MCPToolError without a stage, when the
    // stage already holds `MCPLimits::stageTabs` tabs, or when the stage is gone.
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
