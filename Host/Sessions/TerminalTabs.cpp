// Plain terminal tabs: their state, their terminals and when the terminals close.

#include "Host/TerminalTabs.h"

#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/UserFolders.h"

namespace vexo::host {

namespace {

std::string startFolder(const std::optional<Data>& state) {
    if (state) {
        try {
            base::Json json = base::parseJson(std::string_view(reinterpret_cast<const char*>(state->data()), state->size()));
            if (const base::Json* directory = json.find("directory"))
                if (const std::string* text = directory->asString(); text && !text->empty()) return *text;
        } catch (const base::JsonError&) {
        }
    }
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

PluginView TerminalTabs::build(const std::shared_ptr<TabContext>& context) {
    const UUID tab = context->tab().id;
    if (auto old = terminals_.find(tab); old != terminals_.end()) {
        old->second->close();
        terminals_.erase(old);
    }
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
