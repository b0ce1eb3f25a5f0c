// list_windows, show_window and open_app: their schemas, how a call picks a window and a tab, and
// every text a call answers.

#include "Tools/WindowTools.h"

#include "Mirrors/MirrorServices.h"
#include "MirrorTab/MirrorTab.h"
#include "Model/MirrorState.h"
#include "Tools/WindowSizes.h"

#include "Kit/JSONValue.h"
#include "Kit/MCP.h"
#include "Kit/PluginScope.h"
#include "Kit/WindowMirrors.h"
#include "Kit/Workspace.h"

#include "Base/UserFolders.h"

#include <limits>

namespace reflector {

using vexo::JSONValue;
using vexo::MCPCall;
using vexo::MCPToolError;
using vexo::MirrorWindow;

namespace {

// Registers the three agent tools and answers their calls. Each call gets its own WindowTools,
// built from a scope that is held weakly between calls. show_window picks a window from its
// arguments and open_app launches one; both then go through show(), which re-points a live tab of
// the wanted name or opens a new one. Arguments that lead to no window end in an MCPToolError
// whose text tells the agent what to try next, usually list_windows, which prints the ids that
// window() looks up.
constexpr const char* listDescription =
    "List the app windows open on this computer, front to back, with the window_id, app, bundle id, title and size "
    "of each. Use it to find a window to show.";
constexpr const char* showDescription =
    "Show a live, interactive view of an app window in a tab next to this session's terminal. The user can click, "
    "scroll and type in it without leaving VEXO. Pick the window by window_id (from list_windows), or by app name or "
    "bundle id plus an optional title.";
constexpr const char* openDescription =
    "Launch an app without bringing it forward and show its main window in a tab next to this session's terminal, "
    "live and interactive. Use it right after building an app to put it in front of the user. By default a running "
    "copy of the app is quit first, so a fresh build is what launches.";

JSONValue property(const char* type, const char* description) {
    return JSONValue(JSONValue::Object{{"type", type}, {"description", description}});
}

// The schema carries no list of required arguments, so what a call must pass is checked by the
// handlers.
JSONValue schema(JSONValue::Object properties) {
    return JSONValue(JSONValue::Object{{"type", "object"}, {"properties", JSONValue(std::move(properties))}});
}

JSONValue nameProperty() {
    return property("string",
                    "Tab name; defaults to the app's name. Showing a window under a tab's name replaces that tab's window.");
}

// The placeholder is the caller's choice: "untitled" inside a sentence, "(untitled)" in a column
// of the listing.
std::string untitledOr(const std::string& title, const char* untitled) { return title.empty() ? untitled : title; }

// Puts the window into the named tab on the caller's stage, or into a new tab beside the caller.
std::string show(const WindowTools& tools, const MirrorWindow& window, const std::optional<std::string>& name,
                 const std::optional<std::string>& appPath, MCPCall& call) {
    // Without a name the app's name is used, so showing a second window of the same app re-points
    // the first one's tab instead of adding another.
    const std::string tabName = name.value_or(window.appName);
    const std::string type = tools.scope->qualify("window");
    // A tab of this name but of another type is neither re-pointed nor closed; the call goes on to
    // open a window tab.
    if (std::optional<vexo::OpenTab> tab = call.tab(tabName); tab && tab->info.type == type) {
        const vexo::UUID id = tab->info.id;
        // The host builds a tab's view when it comes to the front; its controller then registers.
        if (!tools.live().contains(id)) tools.scope->workspace()->revealTab(id);
        // Asked again because live() returns a map by value, and one taken before the reveal would
        // lack a controller that registered during it. This copy also keeps the controller alive
        // while show() runs on it.
        LiveTabs live = tools.live();
        if (auto found = live.find(id); found != live.end()) {
            found->second->show(window, tabName, appPath);
            return "Tab \"" + tabName + "\" now shows " + window.appName + " window " + std::to_string(window.windowID) + ".";
        }
        // Reached when the tab has no controller even after the reveal. It is closed first, so the
        // tab opened below replaces it rather than joining it under the same name.
        call.closeTab(id);
    }
    // The encoded state is how the new tab learns its window and, after open_app, the path the app
    // came from; show_window passes no path.
    MirrorState state{tabName, window, appPath};
    call.openTab(type, tabName, state.encoded(), vexo::MCPPlacement::besideCaller);
    return "Showing " + window.appName + " \u2014 " + untitledOr(window.title, "untitled") + " (window " +
           std::to_string(window.windowID) + ", " + sizeText(window.frame.size) + ") in tab \"" + tabName +
           "\" beside this session. The user can click, scroll and type in it.";
}

vexo::rt::Task<std::string> showWindow(WindowTools tools, std::shared_ptr<MCPCall> call) {
    const JSONValue* id = call->argument("window_id");
    std::optional<std::int64_t> number = id ? id->asInt() : std::nullopt;
    // A window_id that is no window number (a fraction, text, or beyond 64 bits) is refused, never
    // taken as absent, whatever else the call passes.
    if (id && !number) throw MCPToolError("window_id isn't a window number; call list_windows");
    MirrorWindow window = WindowTools::window(*tools.mirrors, number, call->optionalText("app"),
                                              call->optionalText("title"));
    co_return show(tools, window, call->optionalText("name"), std::nullopt, *call);
}

// Resolves the app, launches it, then shows the window the launch yields. The path passes
// checkedToolPath as the agent wrote it, and only then is its tilde expanded.
vexo::rt::Task<std::string> openApp(WindowTools tools, std::shared_ptr<MCPCall> call) {
    std::optional<std::string> path = call->optionalText("path");
    if (path) path = vexo::base::expandingTilde(vexo::checkedToolPath(*path));
    // Path and bundle id may both be absent or both be given; choosing between them is left to
    // appURL.
    vexo::URL app = tools.mirrors->appURL(path, call->optionalText("bundle_id"));
    // An absent value counts as true, matching the default the tool's schema states.
    const bool relaunch = call->boolean("relaunch").value_or(true);
    vexo::rt::Task<MirrorWindow> launching = tools.mirrors->launch(app, relaunch);
    // The call can suspend here while the app starts. `tools` and `call` are parameters taken by
    // value, so the coroutine keeps the scope and services alive until it resumes, and show()
    // looks up tabs as they stand then.
    MirrorWindow window = co_await std::move(launching);
    tools.scope->log("mirror.open_app", app.path() + " window " + std::to_string(window.windowID));
    co_return show(tools, window, call->optionalText("name"), app.path(), *call);
}

}  // namespace

void WindowTools::registerTools() const {
    // The registrations hold the scope weakly: the host keeps them, and the scope keeps the host.
    auto bound = [weak = std::weak_ptr<vexo::PluginScope>(scope), mirrors = mirrors, live = live] {
        std::shared_ptr<vexo::PluginScope> held = weak.lock();
        // Once the scope is gone there is no workspace to act on, so a late call ends as
        // cancelled.
        if (!held) throw vexo::rt::CancelledError();
        return WindowTools{std::move(held), mirrors, live};
    };
    scope->mcpTool("list_windows", listDescription, schema({}),
                   [bound](std::shared_ptr<MCPCall>) -> vexo::rt::Task<std::string> { co_return bound().listWindows(); });
    scope->mcpTool("show_window", showDescription,
                   schema({{"window_id", property("integer", "From list_windows.")},
                           {"app", property("string", "App name or bundle id, instead of window_id.")},
                           {"title", property("string", "Part of the window's title, with app.")},
                           {"name", nameProperty()}}),
                   [bound](std::shared_ptr<MCPCall> call) { return showWindow(bound(), std::move(call)); });
    scope->mcpTool("open_app", openDescription,
                   schema({{"path", property("string", "Path to an app: a .desktop file or a program.")},
                           {"bundle_id", property("string", "Bundle id of an installed app, instead of path.")},
                           {"relaunch", property("boolean", "Quit a running copy first. Default true.")},
                           {"name", nameProperty()}}),
                   [bound](std::shared_ptr<MCPCall> call) { return openApp(bound(), std::move(call)); });
}

// One line per window, fields split by tabs, with no heading and no newline at the end. An app
// without a bundle id still gets an empty third field, so the title stays fourth and the size
// fifth.
std::string WindowTools::listWindows() const {
    std::vector<MirrorWindow> windows = mirrors->list();
    // An empty listing can mean no windows or no permission to see them. The grant is checked only
    // here, to choose which of the two to report.
    if (windows.empty())
        return mirrors->has(vexo::MirrorGrant::screenRecording)
                   ? "No app windows are open."
                   : "No app windows are visible: VEXO doesn't have Screen Recording. Ask the user to allow it.";
    std::string text;
    for (const MirrorWindow& window : windows) {
        if (!text.empty()) text += '\n';
        text += std::to_string(window.windowID) + '\t' + window.appName + '\t' + window.bundleID.value_or("") + '\t' +
                untitledOr(window.title, "(untitled)") + '\t' + sizeText(window.frame.size);
    }
    return text;
}

// An id wins over app and title, which are then ignored. A title alone isn't enough: without an id
// or app the call is refused.
MirrorWindow WindowTools::window(MirrorServices& mirrors, std::optional<std::int64_t> id,
                                 const std::optional<std::string>& app, const std::optional<std::string>& title) {
    if (id) {
        // Taken whole: narrowing would turn 4294967297 into window 1 and -1 into window 4294967295.
        std::optional<MirrorWindow> found;
        // Both ends of 0 to 4294967295 are allowed. A number outside never reaches find() and gets
        // the same error as one in range that matches no window.
        if (*id >= 0 && *id <= std::numeric_limits<std::uint32_t>::max())
            found = mirrors.find(static_cast<std::uint32_t>(*id));
        if (!found) throw MCPToolError("window " + std::to_string(*id) + " isn't on screen; call list_windows");
        return *found;
    }
    if (app) {
        std::vector<MirrorWindow> matches = mirrors.matching(*app, title);
        if (matches.empty())
            throw MCPToolError("no open window matches app " + *app + (title ? " and title " + *title : "") +
                               "; call list_windows");
        // Several matches are no error: the first in the order matching() gives is taken, and an
        // agent that wants another can pass its window_id.
        return matches.front();
    }
    throw MCPToolError("pass window_id or app");
}

}  // namespace reflector
