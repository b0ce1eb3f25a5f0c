// The plug-in scope: identity, child scopes, clean-ups, disposal and the registrars.

#include "Kit/PluginScope.h"

#include "Base/TextCase.h"

#include <algorithm>
#include <exception>

namespace vexo {

// Ties what a plug-in registers to a scope, so that disposing the scope takes it back. The
// registrars build a contribution under a qualified id and hand it to add, which registers it with
// the host and keeps the returned clean-up through onDispose. Child scopes share the plug-in ID,
// host and storage but have their own path and clean-ups. dispose ends the children first and then
// runs the scope's own clean-ups. Scopes must be held by shared pointers, as make and child create
// them, because they hand out weak and shared references to themselves.
std::shared_ptr<PluginScope> PluginScope::make(std::string pluginID, std::shared_ptr<PluginHost> host,
                                               std::optional<Data> handedOff) {
    // The storage and the path are made first because the return statement moves pluginID and host
    // away.
    auto storage = std::make_shared<PluginStorage>(pluginID, host);
    std::string path = pluginID;
    return std::make_shared<PluginScope>(Key{}, std::move(pluginID), std::move(path), std::move(host),
                                         std::move(handedOff), std::move(storage));
}

PluginScope::PluginScope(Key, std::string pluginID, std::string path, std::shared_ptr<PluginHost> host,
                         std::optional<Data> handedOff, std::shared_ptr<PluginStorage> storage)
    : pluginID_(std::move(pluginID)), path_(std::move(path)), host_(std::move(host)),
      handedOff_(std::move(handedOff)), storage_(std::move(storage)) {}

PluginScope::~PluginScope() = default;

std::shared_ptr<PluginSettings> PluginScope::settings() {
    // Made on first use and then kept. It gets only a weak pointer back to this scope, as a strong
    // one would form a cycle and keep both alive. A child scope makes its own settings object, so
    // observations made through it end with the child.
    if (!settings_) settings_ = std::make_shared<PluginSettings>(pluginID_, host_, weak_from_this());
    return settings_;
}

// In the plug-in "notes", "save" becomes "notes.save". A child scope adds nothing of its own name,
// so two children using the same id get the same qualified id.
std::string PluginScope::qualify(const std::string& id) const { return pluginID_ + "." + id; }

std::shared_ptr<PluginScope> PluginScope::child(const std::string& name) {
    // A child gets no handed-off data; that stays with the scope that make created. Its path grows
    // by one step, such as "notes/editor".
    auto scope = std::make_shared<PluginScope>(Key{}, pluginID_, path_ + "/" + name, host_, std::nullopt, storage_);
    // The parent owns its children through children_, so the link back has to be weak.
    scope->parent_ = weak_from_this();
    // A child of a disposed scope starts out disposed and is not listed: its contributions are
    // ignored and its clean-ups run at once.
    if (isDisposed_) scope->isDisposed_ = true;
    else children_.push_back(scope);
    return scope;
}

void PluginScope::onDispose(Cleanup cleanup) {
    // After disposal a clean-up runs straight away instead of being stored, so something
    // registered late is undone rather than left behind. An empty clean-up may be stored; dispose
    // skips it.
    if (!isDisposed_) disposers_.push_back(std::move(cleanup));
    else if (cleanup) cleanup();
}

void PluginScope::dispose() {
    if (isDisposed_) return;
    // Set before any clean-up runs, so a nested call to dispose returns at once and anything
    // registered from a clean-up is undone immediately instead of joining a list that is being
    // worked through.
    isDisposed_ = true;
    // Keep this scope alive while it disposes: a clean-up may drop the last reference to it.
    auto self = shared_from_this();

    // Walks a copy because each child erases itself from children_ at the end of its own dispose,
    // which would upset iterators into the original.
    std::vector<std::shared_ptr<PluginScope>> children = children_;
    for (auto child = children.rbegin(); child != children.rend(); ++child) (*child)->dispose();
    children_.clear();

    // The clean-ups move to a local list, so the member is already empty while they run and
    // liveCount no longer includes them.
    std::vector<Cleanup> cleanups = std::move(disposers_);
    disposers_.clear();
    // Newest first, so that something built on an earlier registration is taken down before what
    // it rests on.
    for (auto cleanup = cleanups.rbegin(); cleanup != cleanups.rend(); ++cleanup) {
        if (!*cleanup) continue;
        // A std::exception from one clean-up is logged with the scope's path, and the remaining
        // ones still run.
        try {
            (*cleanup)();
        } catch (const std::exception& error) {
            host_->log(pluginID_, "scope.dispose.failed", path_ + ": " + error.what());
        }
    }

    // Unlinks a child that is disposed on its own, so the parent neither keeps it alive nor counts
    // it. The scope from make has no parent and skips this.
    if (auto parent = parent_.lock()) std::erase(parent->children_, self);
}

// Counts stored clean-ups, plus one for each child and whatever the child counts itself. A scope
// with two clean-ups and one child holding three gives 2 + 3 + 1 = 6; a scope that has finished
// disposing gives 0.
std::int64_t PluginScope::liveCount() const {
    std::int64_t count = static_cast<std::int64_t>(disposers_.size());
    for (const auto& child : children_) count += child->liveCount() + 1;
    return count;
}

void PluginScope::add(Contribution contribution) {
    // Checked before calling the host; otherwise onDispose would undo the registration right after
    // it was made, and the host would see it come and go.
    if (isDisposed_) return;
    onDispose(host_->registerContribution(std::move(contribution), pluginID_));
}

void PluginScope::command(const std::string& id, std::string title, std::optional<KeyBinding> key,
                          std::optional<MenuLocation> menu, std::function<bool()> isEnabled,
                          std::function<void()> run) {
    // Contributions are filled in by position here and below, so the arguments must follow the
    // order of the struct's fields, which can differ from the order of the parameters.
    add(Contribution::Command{qualify(id), std::move(title), std::move(key), menu, std::move(isEnabled),
                              std::move(run)});
}

void PluginScope::urlRoute(const std::string& id, std::function<void(const URL&)> open) {
    add(Contribution::URLRoute{qualify(id), std::move(open)});
}

void PluginScope::documentType(const std::string& id, std::vector<std::string> extensions,
                               std::function<void(const std::vector<URL>&)> open) {
    // Lower-cased before registration, so "PDF" reaches the host as "pdf". A leading dot is not
    // removed.
    for (std::string& extension : extensions) extension = base::lowercased(extension);
    add(Contribution::DocumentType{qualify(id), std::move(extensions), std::move(open)});
}

void PluginScope::toolbarItem(const std::string& id, std::string label, std::int64_t order, PluginView view) {
    // The short form fixes the placement to trailing and leaves the rest to the longer overload.
    toolbarItem(id, std::move(label), ToolbarPlacement::trailing, order, std::move(view));
}

void PluginScope::toolbarItem(const std::string& id, std::string label, ToolbarPlacement placement,
                              std::int64_t order, PluginView view) {
    add(Contribution::ToolbarItem{qualify(id), std::move(label), order, std::move(view), placement});
}

void PluginScope::appearanceAdjustment(const std::string& id, std::int64_t order,
                                       std::function<void(Appearance&)> adjust) {
    add(Contribution::AppearanceAdjustment{qualify(id), order, std::move(adjust)});
}

// The simplest page: on the rail, without a sidebar and with an empty route function.
void PluginScope::page(const std::string& id, std::string title, std::string symbol, std::int64_t order,
                       PluginView view) {
    add(Contribution::Page{qualify(id), std::move(title), std::move(symbol), order, std::move(view),
                           PagePlacement::rail, std::nullopt, {}});
}

void PluginScope::page(const std::string& id, std::string title, std::string symbol, std::int64_t order,
                       PagePlacement placement, std::function<void(const std::optional<std::string>&)> route,
                       PluginView view) {
    // The std::nullopt stands in the sidebar's place; the next overload fills it.
    add(Contribution::Page{qualify(id), std::move(title), std::move(symbol), order, std::move(view), placement,
                           std::nullopt, std::move(route)});
}

// sidebar and view have the same type, so swapping them still compiles. The sidebar comes first in
// this call but after the view in the contribution.
void PluginScope::page(const std::string& id, std::string title, std::string symbol, std::int64_t order,
                       PagePlacement placement, std::function<void(const std::optional<std::string>&)> route,
                       PluginView sidebar, PluginView view) {
    add(Contribution::Page{qualify(id), std::move(title), std::move(symbol), order, std::move(view), placement,
                           std::move(sidebar), std::move(route)});
}

void PluginScope::statusItem(const std::string& id, StatusAlignment alignment, std::int64_t order, PluginView view) {
    add(Contribution::StatusItem{qualify(id), order, alignment, std::move(view)});
}

void PluginScope::sidebarPanel(const std::string& id, SidebarSide side, std::string title, std::string symbol,
                               std::int64_t order, PluginView view) {
    add(Contribution::SidebarPanel{qualify(id), side, std::move(title), std::move(symbol), order, std::move(view),
                                   std::nullopt});
}

void PluginScope::tabType(const std::string& id, std::string title, std::string symbol, bool showsInNewTab,
                          bool showsThreads, Contribution::TabView view) {
    add(Contribution::TabType{qualify(id), std::move(title), std::move(symbol), showsInNewTab, showsThreads,
                              std::move(view)});
}

void PluginScope::tabDecoration(const std::string& id, std::int64_t order,
                                std::function<std::optional<PluginView>(const TabInfo&)> decorate) {
    add(Contribution::TabDecoration{qualify(id), order, std::move(decorate)});
}

void PluginScope::tabHoverCard(const std::string& id, std::int64_t order,
                               std::function<std::optional<PluginView>(const TabInfo&)> card) {
    add(Contribution::TabHoverCard{qualify(id), order, std::move(card)});
}

void PluginScope::wrap(const ViewPoint& point, const std::string& id, std::int64_t order,
                       std::function<PluginView(PluginView, const ViewPointContext&)> wrap) {
    // The id goes first in the contribution although the point comes first in the call; replace
    // does the same.
    add(Contribution::ViewWrap{qualify(id), point, order, std::move(wrap)});
}

void PluginScope::replace(const ViewPoint& point, const std::string& id, std::int64_t priority,
                          Contribution::PointView view) {
    add(Contribution::ViewReplacement{qualify(id), point, priority, std::move(view)});
}

// The chrome map holds at most one view for each view point.
void PluginScope::style(const std::string& id, std::string title, std::function<Appearance()> appearance,
                        std::map<ViewPoint, Contribution::PointView> chrome) {
    add(Contribution::Style{qualify(id), std::move(title), std::move(appearance), std::move(chrome)});
}

void PluginScope::settingsPane(const std::string& id, std::optional<std::string> title, std::int64_t order,
                               std::function<ui::View()> view) {
    add(Contribution::SettingsPane{qualify(id), std::move(title), order, std::move(view)});
}

void PluginScope::opener(const std::string& id, std::string title, std::int64_t priority,
                         std::function<std::optional<OpenedTab>(const URL&)> tab) {
    add(Contribution::Opener{qualify(id), std::move(title), priority, std::move(tab)});
}

void PluginScope::mcpTool(const std::string& name, std::string description, JSONValue schema,
                          std::function<rt::Task<std::string>(std::shared_ptr<MCPCall>)> run) {
    // Passes both the qualified id and the bare name, so the host has the short name without
    // having to take the id apart.
    add(Contribution::MCPTool{qualify(name), name, std::move(description), std::move(schema), std::move(run)});
}

void PluginScope::launchContributor(const std::string& id, std::int64_t order,
                                    std::function<std::optional<LaunchAdditions>(const LaunchInfo&)> contribute) {
    add(Contribution::LaunchContributor{qualify(id), order, std::move(contribute)});
}

void PluginScope::searchProvider(const std::string& id, std::string title, std::int64_t order,
                                 std::function<rt::Task<std::vector<SearchResult>>(std::string)> search) {
    add(Contribution::SearchProvider{qualify(id), std::move(title), order, std::move(search)});
}

void PluginScope::timelineProvider(const std::string& id,
                                   std::function<rt::Task<std::vector<TimelineEntry>>(Date)> entries) {
    add(Contribution::TimelineProvider{qualify(id), std::move(entries)});
}

void PluginScope::agentProvider(
    const std::string& name, std::string title, std::function<AgentProgram(const AgentRequest&)> command,
    std::function<rt::Task<std::optional<std::string>>(SessionID, std::string)> reply,
    std::function<rt::Task<std::optional<SessionActivity>>(SessionID, std::string)> activity,
    std::optional<AgentThreads> threads, std::function<std::optional<std::string>()> unavailable) {
    // As with mcpTool, the host receives the qualified id and the bare name side by side.
    add(Contribution::AgentProvider{qualify(name), name, std::move(title), std::move(command), std::move(reply),
                                    std::move(activity), std::move(threads), std::move(unavailable)});
}

}  // namespace vexo
