// Running one MCP tool call.

#include "Host/ToolRunner.h"

#include "Kit/MCP.h"
#include "Kit/MCPArguments.h"
#include "Runtime/Doing.h"

namespace vexo::host {

namespace {

rt::Task<ToolOutcome> ready(ToolOutcome outcome) { co_return outcome; }

// The entry keeps the tool's closure alive while it runs, even if its plug-in is unloaded meanwhile.
rt::Task<ToolOutcome> run(ContributionRegistry::EntryRef entry, std::shared_ptr<MCPCall> call) {
    const auto* tool = entry->contribution.as<Contribution::MCPTool>();
    const std::string doing = "the tool " + tool->name + " of " + entry->plugin;
    std::string failure;
    try {
        // Before any of the plug-in's code: what it is handed is of the types and within the
        // bounds its schema and the kit set.
        checkToolArguments(tool->schema, call->arguments());
        rt::Doing running(doing);
        std::string text = co_await tool->run(call);
        co_return ToolOutcome{ToolOutcome::Status::ok, std::move(text)};
    } catch (const rt::CancelledError&) {
        throw;
    } catch (const MCPToolError& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "the tool failed";
    }
    co_return ToolOutcome{ToolOutcome::Status::toolError, std::move(failure)};
}

}  // namespace

rt::Task<ToolOutcome> runTool(ContributionRegistry& registry, Workspace& workspace, std::string name,
                              SessionID session, std::map<std::string, JSONValue> arguments) {
    ContributionRegistry::EntryRef entry = registry.tool(name);
    if (!entry) return ready({ToolOutcome::Status::unknownTool, "no plug-in offers the tool \"" + name + "\""});
    std::optional<MCPStage> stage = workspace.stageOf(session);
    return run(std::move(entry), std::make_shared<MCPCall>(std::move(session), std::move(arguments), std::move(stage)));
}

}  // namespace vexo::host
