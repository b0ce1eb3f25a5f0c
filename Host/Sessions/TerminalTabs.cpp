// Plain terminal tabs: their state, their terminals and when the terminals close.

#include "Host/TerminalTabs.h"

#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/UserFolders.h"

namespace vexo::host {

namespace {

// A text member of the tab's JSON state; nothing when absent, empty or unreadable.
std::optional<std::string> stateText(const std::optional<Data>& state, std::string_view key) {
    if (!state) return std::nullopt;
    try {
        base::Json json = base::parseJson(std::string_view(reinterpret_cast<const char*>(state->data()), state->size()));
        if (const base::Json* member = json.find(key))
            if (const std::string* text = member->asString(); text && !text->empty()) return *text;
    } catch (const base::JsonError&) {
    }
    return std::nullopt;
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
    hostScope.tabType("terminal", "Terminal", "terminal", true, false,
                      [weak](std::shared_ptr<TabContext> context) -> PluginView {
                          auto self = weak.lock();
                          return self ? self->build(context) : PluginView();
                      });
    hostScope.tabType("session", "Session", "terminal", false, false,
                      [weak](std::shared_ptr<TabContext> context) -> PluginView {
                          auto self = weak.lock();
                          return self ? self->buildSession(context) : PluginView();
                      });
    hostScope.onDispose([weak] {
        if (auto self = weak.lock()) self->closeAll();
    });
    tabs->workspaceObservation_ = tabs->services_.workspace->observeChanges([weak] {
        if (auto self = weak.lock()) self->closeGone();
    });
    return tabs;
}

TerminalTabs::TerminalTabs(Key, Services services) : services_(std::move(services)) {}

TerminalTabs::~TerminalTabs() {
    if (workspaceObservation_) workspaceObservation_();
    closeAll();
}

Data TerminalTabs::state(const std::string& directory) {
    std::string text = base::writeJson(base::Json::object({{"directory", directory}})).value_or("{}");
    return Data(text.begin(), text.end());
}

std::shared_ptr<TerminalBackend> TerminalTabs::terminal(const UUID& tab) const {
    auto found = terminals_.find(tab);
    return found == terminals_.end() ? nullptr : found->second;
}

void TerminalTabs::keep(const UUID& tab, std::shared_ptr<TerminalBackend> terminal) {
    if (auto old = terminals_.find(tab); old != terminals_.end()) {
        old->second->close();
        terminals_.erase(old);
    }
    if (terminal) terminals_[tab] = std::move(terminal);
}

PluginView TerminalTabs::buildSession(const std::shared_ptr<TabContext>& context) {
    std::optional<std::string> thread = stateText(context->state(), "thread");
    std::shared_ptr<TerminalBackend> terminal =
        thread && services_.attachTerminal ? services_.attachTerminal(*thread) : nullptr;
    keep(context->tab().id, terminal);
    if (!terminal) return PluginView();
    terminal->start();
    return PluginView::nativeView([terminal] { return terminal->view(); });
}

PluginView TerminalTabs::build(const std::shared_ptr<TabContext>& context) {
    const UUID tab = context->tab().id;
    keep(tab, nullptr);
    std::shared_ptr<TerminalBackend> terminal =
        services_.makeTerminal(ShellLaunch{.workingDirectory = startFolder(context->state())});
    terminal->setEventHandler([weak = std::weak_ptr<TabContext>(context)](const TerminalEvent& event) {
        if (const auto* title = std::get_if<TerminalEvent::Title>(&event.value))
            if (auto live = weak.lock(); live && !title->title.empty()) live->setTitle(title->title);
    });
    terminal->start();
    terminals_[tab] = terminal;
    return PluginView::nativeView([terminal] { return terminal->view(); });
}

void TerminalTabs::closeGone() {
    for (auto it = terminals_.begin(); it != terminals_.end();) {
        if (services_.workspace->tab(it->first)) {
            ++it;
            continue;
        }
        it->second->close();
        it = terminals_.erase(it);
    }
}

void TerminalTabs::closeAll() {
    auto closing = std::exchange(terminals_, {});
    for (auto& [tab, terminal] : closing) terminal->close();
}

}  // namespace vexo::host
