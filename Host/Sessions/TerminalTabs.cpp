// Plain terminal tabs: their state, their terminals in the core and when the terminals close.

#include "Host/TerminalTabs.h"

#include "Sessions/TerminalTitle.h"

#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/UserFolders.h"

#include <algorithm>
#include <set>

namespace vexo::host {

namespace {

constexpr std::string_view kSessionType = "vexo.session";
constexpr std::string_view kNamePrefix = "terminal-";
constexpr std::string_view kDefaultTitle = "Terminal";

std::optional<base::Json> stateJson(const std::optional<Data>& state) {
    if (!state) return std::nullopt;
    try {
        return base::parseJson(std::string_view(reinterpret_cast<const char*>(state->data()), state->size()));
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

// A text member of the tab's JSON state; nothing when absent, empty or unreadable.
std::optional<std::string> stateText(const std::optional<Data>& state, std::string_view key) {
    std::optional<base::Json> json = stateJson(state);
    if (!json) return std::nullopt;
    if (const base::Json* member = json->find(key))
        if (const std::string* text = member->asString(); text && !text->empty()) return *text;
    return std::nullopt;
}

// The terminal a plain tab's state names. Only a name given to a plain tab counts: a state written
// elsewhere (an agent's tool opens tabs too) must not make the tab take over, and close, an agent
// session's or a plug-in's terminal.
std::optional<std::string> namedTerminal(const std::optional<Data>& state) {
    std::optional<std::string> name = stateText(state, "terminal");
    if (!name || !name->starts_with(kNamePrefix) || name->size() > 128) return std::nullopt;
    if (!std::ranges::all_of(*name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }))
        return std::nullopt;
    return name;
}

// The state with its terminal named; other members stay as they were.
Data withTerminal(const std::optional<Data>& state, const std::string& name) {
    std::optional<base::Json> json = stateJson(state);
    base::Json named = json && json->asObject() ? std::move(*json) : base::Json::object();
    base::JsonObject& members = *named.asObject();
    std::erase_if(members, [](const base::JsonMember& member) { return member.key == "terminal"; });
    members.push_back({"terminal", name});
    std::string text = base::writeJson(named).value_or("{}");
    return Data(text.begin(), text.end());
}

std::string startFolder(const std::optional<Data>& state) {
    if (std::optional<std::string> directory = stateText(state, "directory")) return *directory;
    try {
        return base::homeFolder().string();
    } catch (const std::exception&) {
        return "/";
    }
}

}  // namespace

std::shared_ptr<TerminalTabs> TerminalTabs::make(PluginScope& hostScope, Services services) {
    auto tabs = std::make_shared<TerminalTabs>(Key{}, std::move(services));
    std::weak_ptr<TerminalTabs> weak = tabs;
    hostScope.tabType("terminal", std::string(kDefaultTitle), "terminal", true, false,
                      [weak](std::shared_ptr<TabContext> context) -> PluginView {
                          auto self = weak.lock();
                          return self ? self->build(context) : PluginView();
                      });
    hostScope.tabType("session", "Session", "terminal", false, false,
                      [weak](std::shared_ptr<TabContext> context) -> PluginView {
                          auto self = weak.lock();
                          return self ? self->buildSession(context) : PluginView();
                      });
    // Quitting lets the terminals go: they run on in the core for the next host's tabs.
    hostScope.onDispose([weak] {
        if (auto self = weak.lock()) self->releaseAll();
    });
    tabs->workspaceObservation_ = tabs->services_.workspace->observeChanges([weak] {
        if (auto self = weak.lock()) self->closeGone();
    });
    // After the tabs were built: every tab of the workspace names its terminal by now.
    if (tabs->services_.observeCore) {
        rt::Off observation = tabs->services_.observeCore([weak](const std::vector<std::string>& names) {
            if (auto self = weak.lock()) self->closeStrays(names);
        });
        if (tabs->strayed_ && observation) observation();
        else tabs->coreObservation_ = std::move(observation);
    }
    return tabs;
}

TerminalTabs::TerminalTabs(Key, Services services) : services_(std::move(services)) {}

TerminalTabs::~TerminalTabs() {
    if (workspaceObservation_) workspaceObservation_();
    if (coreObservation_) coreObservation_();
    releaseAll();
}

Data TerminalTabs::state(const std::string& directory) {
    std::string text = base::writeJson(base::Json::object({{"directory", directory}})).value_or("{}");
    return Data(text.begin(), text.end());
}

std::shared_ptr<TerminalBackend> TerminalTabs::terminal(const UUID& tab) const {
    auto found = terminals_.find(tab);
    return found == terminals_.end() ? nullptr : found->second.terminal.terminal;
}

void TerminalTabs::replaced(const UUID& tab, std::string_view type) {
    auto old = terminals_.find(tab);
    if (old == terminals_.end()) return;
    Shown going = std::move(old->second);
    terminals_.erase(old);
    if (going.type == type) going.terminal.release();
    else going.terminal.terminal->close();
}

PluginView TerminalTabs::buildSession(const std::shared_ptr<TabContext>& context) {
    const UUID tab = context->tab().id;
    replaced(tab, kSessionType);
    std::optional<std::string> thread = stateText(context->state(), "thread");
    std::shared_ptr<TerminalBackend> terminal =
        thread && services_.attachTerminal ? services_.attachTerminal(*thread) : nullptr;
    if (!terminal) return PluginView();
    // Closing only stops following: the session is not the tab's.
    terminals_[tab] = Shown{TabTerminal{terminal, [terminal] { terminal->close(); }}, kSessionType};
    terminal->start();
    return PluginView::nativeView([terminal] { return terminal->view(); });
}

PluginView TerminalTabs::build(const std::shared_ptr<TabContext>& context) {
    const UUID tab = context->tab().id;
    // A view built anew takes over the same terminal.
    replaced(tab, type);
    std::optional<std::string> name = namedTerminal(context->state());
    if (!name) {
        name = std::string(kNamePrefix) + UUID::random().toLowercaseString();
        // Named before it starts, so no terminal runs that the workspace cannot name.
        context->save(withTerminal(context->state(), *name));
    }
    TabTerminal kept = services_.tabTerminal(*name, startFolder(context->state()));
    std::shared_ptr<TerminalBackend> terminal = kept.terminal;
    if (!terminal) return PluginView();
    // A new tab is named by its folder until its shell runs a program.
    if (context->tab().title == kDefaultTitle) context->setTitle(folderTitle(startFolder(context->state())));
    terminal->setEventHandler([weak = std::weak_ptr<TabContext>(context),
                               title = std::make_shared<TerminalTitle>(startFolder(context->state()))](const TerminalEvent& event) {
        if (std::optional<std::string> changed = title->take(event))
            if (auto live = weak.lock()) live->setTitle(*changed);
    });
    terminal->start();
    terminals_[tab] = Shown{std::move(kept), type};
    return PluginView::nativeView([terminal] { return terminal->view(); });
}

void TerminalTabs::closeGone() {
    for (auto it = terminals_.begin(); it != terminals_.end();) {
        const Workspace::Tab* tab = services_.workspace->tab(it->first);
        if (tab && tab->info.type == it->second.type) {
            ++it;
            continue;
        }
        std::shared_ptr<TerminalBackend> terminal = std::move(it->second.terminal.terminal);
        it = terminals_.erase(it);
        terminal->close();
    }
}

void TerminalTabs::releaseAll() {
    auto releasing = std::exchange(terminals_, {});
    for (auto& [tab, shown] : releasing) shown.terminal.release();
}

void TerminalTabs::closeStrays(const std::vector<std::string>& names) {
    if (strayed_) return;
    strayed_ = true;
    if (coreObservation_) std::exchange(coreObservation_, {})();
    std::set<std::string> named;
    for (const OpenTab& tab : services_.workspace->openTabs(std::string(type)))
        if (std::optional<std::string> name = namedTerminal(tab.state)) named.insert(*name);
    for (const std::string& name : names)
        if (!named.contains(name)) services_.closeTerminal(name);
}

}  // namespace vexo::host
