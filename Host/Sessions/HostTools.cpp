// The host's own MCP tools: spawn_session and list_panes.

#include "Host/HostTools.h"

#include "Base/JsonWriter.h"
#include "Kit/MCP.h"

namespace vexo::host {

namespace {

// A text argument; an empty one counts as absent.
std::optional<std::string> textArgument(const MCPCall& call, const std::string& name) {
    // A present but empty argument is turned into nullopt here, so callers need only one test:
    // agent "" ends up as "claude" through value_or, exactly as if the agent had been left out.
    std::optional<std::string> value = call.optionalText(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Both parameters are taken by value because this is a coroutine: its frame has to own them while
// it waits for the session to start. The errors thrown here leave through the returned task.
rt::Task<std::string> spawnSession(std::shared_ptr<MCPCall> call, HostToolServices services) {
    AgentStart start;
    start.agent = textArgument(*call, "agent").value_or("claude");
    start.prompt = textArgument(*call, "prompt");
    start.title = textArgument(*call, "title");
    start.model = textArgument(*call, "model");
    std::shared_ptr<SessionsAccess> sessions = services.sessions();
    std::optional<std::string> folder = textArgument(*call, "folder");
    // The folder is chosen in order: the argument, then the folder of the session that made the
    // call, then a new session folder from the projects. A call with only a prompt, made from a
    // session in /srv/app, therefore starts in /srv/app.
    if (!folder)
        if (std::optional<SessionInfo> caller = sessions->session(call->session())) folder = caller->folder;
    if (!folder) folder = services.projects()->newSessionFolder();
    if (!folder) throw MCPToolError("Say which folder the new session should work in (\"folder\").");
    // This tests whichever source gave the folder. "~/app" and "src" are both refused, since
    // nothing here expands or resolves a path.
    if (!folder->starts_with('/')) throw MCPToolError("\"folder\" must be an absolute path.");
    start.folder = *folder;
    SessionID id = co_await sessions->start(start);
    co_return "Started session " + id.rawValue + " (" + start.agent + ") in " + start.folder + ".";
}

// Naming the parameter type lets the schemas below be written as nested braces; a bare brace list
// has no type of its own to convert from.
JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> members) {
    return JSONValue::object(members);
}

}  // namespace

// Builds the JSON from the inside out, tabs into panes into stages, because every finished list is
// moved into its parent and must be complete by then.
std::string describePanes(const Workspace& workspace) {
    base::JsonArray stages;
    for (const Workspace::Stage& stage : workspace.stages()) {
        base::JsonArray panes;
        for (const Workspace::Pane& pane : stage.panes) {
            base::JsonArray tabs;
            for (const Workspace::Tab& tab : pane.tabs)
                tabs.push_back(base::Json::object({{"id", tab.info.id.toString()},
                                                   {"type", tab.info.type},
                                                   {"title", tab.info.title},
                                                   {"selected", pane.selected == tab.info.id}}));
            panes.push_back(base::Json::object(
                {{"id", pane.id.toString()}, {"focused", stage.focusedPane == pane.id}, {"tabs", std::move(tabs)}}));
        }
        // Focus is decided by address, not by id, so focusedStage() has to refer to the very
        // element that stages() walks over; a copy would never compare equal.
        base::JsonObject entry{{"id", stage.id.toString()}, {"focused", &stage == &workspace.focusedStage()}};
        // A stage without a session leaves the member out rather than writing null.
        if (stage.session) entry.push_back({"session", stage.session->rawValue});
        entry.push_back({"panes", std::move(panes)});
        stages.push_back(base::Json(std::move(entry)));
    }
    base::Json all = base::Json::object({{"stages", std::move(stages)}});
    return *base::writeJson(all, {.layout = base::JsonLayout::pretty, .slash = base::JsonSlash::plain});
}

std::vector<rt::Off> registerHostTools(ContributionRegistry& registry, HostToolServices services) {
    // One string schema serves the five properties. No "required" list is given, so a call without
    // a prompt fits the schema too, and spawnSession accepts it.
    JSONValue text = object({{"type", "string"}});
    Contribution::MCPTool spawn{
        "vexo.spawn_session", "spawn_session",
        "Start a new agent session (a new thread) that works on its own in a terminal. Give it a prompt; "
        "it runs in the folder given, else in this session's folder.",
        object({{"type", "object"},
                {"properties", object({{"prompt", text},
                                       {"agent", text},
                                       {"folder", text},
                                       {"title", text},
                                       {"model", text}})}}),
        [services](std::shared_ptr<MCPCall> call) { return spawnSession(std::move(call), services); }};
    Contribution::MCPTool panes{
        "vexo.list_panes", "list_panes",
        "List the workspace: its stages (one per agent session), their panes and the tabs in each, with what "
        "is focused and selected.",
        object({{"type", "object"}, {"properties", object({})}}),
        [services](std::shared_ptr<MCPCall>) -> rt::Task<std::string> {
            // The workspace is looked up when the tool is called, not when it is registered, and
            // the local pointer holds it while it is described.
            std::shared_ptr<Workspace> workspace = services.workspace();
            co_return describePanes(*workspace);
        }};
    // The result carries one Off per tool, in the order of registration, for the caller to
    // withdraw them with.
    std::vector<rt::Off> offs;
    offs.push_back(registry.add(Contribution(std::move(spawn)), "vexo"));
    offs.push_back(registry.add(Contribution(std::move(panes)), "vexo"));
    return offs;
}

}  // namespace vexo::host
