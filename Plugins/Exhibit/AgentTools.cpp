// publish_artifact and list_artifacts: their schemas, their arguments and their answers.

#include "AgentTools.h"

#include "Kit/JSONValue.h"
#include "Kit/MCP.h"
#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"

#include "Base/UserFolders.h"

namespace vexo::exhibit {

namespace {

// Gives agents two tools over the artifact library: one publishes a path and can show the result
// in a tab beside the caller, the other lists what the caller's thread has published. agentTools
// registers both with their schemas, and each call then runs as a coroutine that first turns its
// weak library pointer into a strong one. Problems with the arguments, a missing library or a
// failed publish reach the agent as MCPToolError. The answers are built by two plain functions
// that need neither a call nor a library.
constexpr std::string_view publishDescription =
    "Publish a page or file you made (an HTML file, or a folder with an index.html; also Markdown, images, PDFs) so it "
    "has a URL to share, and show it in a tab beside this session. Returns its URL. Publishing again under the same "
    "name from this thread updates the same URL. Published pages are private (only the signed-in account can open "
    "them) unless public is true; only make one public when the user asked to share it.";

constexpr std::string_view listDescription = "List the artifacts published from this thread, newest first, with their URLs.";

JSONValue toolProperty(const char* type, const char* description) {
    return JSONValue(JSONValue::Object{{"type", type}, {"description", description}});
}

// Only the path is required. The defaults named in the descriptions are applied by publishArtifact
// through value_or, so the two must be changed together.
JSONValue publishSchema() {
    JSONValue::Object properties{
        {"path", toolProperty("string", "Absolute path of the file or folder to publish.")},
        {"name", toolProperty("string", "A short name for the artifact; its URL is made from it. Defaults to the file or folder name.")},
        {"public", toolProperty("boolean", "Let anyone with the link open it. Default false: private.")},
        {"show", toolProperty("boolean", "Show it in a tab beside this session. Default true.")},
    };
    return JSONValue(JSONValue::Object{{"type", "object"},
                                       {"properties", JSONValue(std::move(properties))},
                                       {"required", JSONValue(JSONValue::Array{"path"})}});
}

// The file URL of the "path" argument: absolute, or from a home folder ("~" or "~user").
URL toolSource(const MCPCall& call) {
    std::optional<std::string> path = call.optionalText("path");
    if (!path || !(path->starts_with('/') || path->starts_with('~'))) throw MCPToolError("path must be an absolute path");
    std::string expanded = base::expandingTilde(checkedToolPath(*path));
    // Checked again after the tilde is expanded: a form such as \"~name\" passes the first test,
    // but may still not be an absolute path.
    if (!expanded.starts_with('/')) throw MCPToolError("path must be an absolute path");
    return URL::fileURL(expanded);
}

// Both parameters are taken by value, because the coroutine keeps using them after it has been
// suspended; references could outlive what they point to.
rt::Task<std::string> publishArtifact(std::weak_ptr<Library> weak, std::shared_ptr<MCPCall> call) {
    // The strong pointer stays in the coroutine, so the library outlives the wait even if the
    // plug-in lets go of it meanwhile.
    std::shared_ptr<Library> library = weak.lock();
    if (!library) throw MCPToolError("Artifacts is off");
    URL source = toolSource(*call);
    std::optional<std::string> name = call->optionalText("name");
    bool isPublic = call->boolean("public").value_or(false);
    Published record;
    try {
        rt::Task<Published> publishing = library->publish(source, name, isPublic, call->session().rawValue);
        record = co_await std::move(publishing);
    } catch (const rt::CancelledError&) {
        // Cancellation leaves unchanged, so that it is not answered as a failed publish.
        throw;
    } catch (const std::exception& error) {
        throw MCPToolError(error.what());
    }
    std::string showing;
    // A call without a stage still publishes; it just opens no tab, and the answer says nothing
    // about one.
    if (call->boolean("show").value_or(true) && call->hasStage()) {
        // The earlier preview of that name goes, whatever else on the stage bears the name (the
        // session's own tab may).
        for (const OpenTab& earlier : call->stageTabs()) {
            // Compares with the record's name, not the argument, since the argument may be absent.
            if (earlier.info.type != Library::previewType || earlier.info.title != record.name) continue;
            try {
                // A tab that cannot be closed must not turn a finished publish into an error, so
                // the failure is dropped and the new tab opens anyway.
                call->closeTab(earlier.info.id);
            } catch (const MCPToolError&) {
            }
            // At most one earlier preview is closed.
            break;
        }
        call->openTab(std::string(Library::previewType), record.name,
                      PreviewState{record.url, record.name, std::nullopt}.encoded(), MCPPlacement::besideCaller);
        // Starts with a space because publishedAnswer appends it directly to its last sentence.
        showing = " It's showing in a tab named " + record.name + " beside this session; use read_page or run_js on it.";
    }
    co_return publishedAnswer(record, showing);
}

rt::Task<std::string> listArtifacts(std::weak_ptr<Library> weak, std::shared_ptr<MCPCall> call) {
    std::shared_ptr<Library> library = weak.lock();
    if (!library) throw MCPToolError("Artifacts is off");
    // The session's id serves as the thread, the same value publishArtifact files its records
    // under.
    co_return listedAnswer(library->items(call->session().rawValue));
}

}  // namespace

std::string publishedAnswer(const Published& record, const std::string& showing) {
    return "Published " + record.name + " (revision " + std::to_string(record.revisions) + ") to " + record.url.string() +
           "\nThis exact revision: " + record.deploymentURL.string() + "\n" +
           (record.isPublic ? "Anyone with the link can open it." : "It's private: only you, signed in, can open it.") +
           showing;
}

// Keeps the order of the records it is given, and puts line breaks between lines but not after the
// last. A line reads like \"demo: URL (private, revision 2, /p/demo)\".
std::string listedAnswer(const std::vector<Published>& records) {
    if (records.empty()) return "No artifacts published from this thread yet.";
    std::string text;
    for (const Published& record : records) {
        if (!text.empty()) text += "\n";
        text += record.name + ": " + record.url.string() + " (" + (record.isPublic ? "public" : "private") + ", revision " +
                std::to_string(record.revisions) + ", " + record.source + ")";
    }
    return text;
}

void agentTools(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<Library>& library) {
    // The registered handlers capture this weak pointer, so the registrations do not keep the
    // library alive.
    std::weak_ptr<Library> weak = library;
    scope->mcpTool("publish_artifact", std::string(publishDescription), publishSchema(),
                   [weak](std::shared_ptr<MCPCall> call) { return publishArtifact(weak, std::move(call)); });
    scope->mcpTool("list_artifacts", std::string(listDescription),
                   JSONValue(JSONValue::Object{{"type", "object"}, {"properties", JSONValue(JSONValue::Object{})}}),
                   [weak](std::shared_ptr<MCPCall> call) { return listArtifacts(weak, std::move(call)); });
}

}  // namespace vexo::exhibit
