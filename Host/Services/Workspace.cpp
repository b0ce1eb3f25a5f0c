// The workspace: stages, panes and tabs, their contexts, focus and placements.

#include "Host/Workspace.h"

#include "Storage/JsonFile.h"

#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include "Kit/PluginScope.h"

#include "UI/Services/Opener.h"

#include "Runtime/SerialQueue.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

namespace vexo::host {

namespace {

// Keeps a tree of stages, panes and tabs, and turns requests from plug-ins, threads and the window
// into edits of it. An edit finds or places a tab by id, binds it to a context and a view built by
// the plug-in that registered its type, then calls focusMayHaveChanged and changed, which tell
// observers and schedule a save. A tab whose type is not registered stays in the tree unbound
// until the registry reports the type. Positions are plain indexes that the next edit can
// invalidate, so code that calls into plug-ins looks its tab up again by id.
constexpr std::string_view kSessionType = "vexo.session";

// Packs the thread and folder as JSON bytes, such as {"thread":"t1","folder":"/src"}; stateThread
// reads "thread" back. If the JSON cannot be written, the state becomes {}, which names no thread.
Data sessionState(const SessionID& thread, const std::optional<std::string>& folder) {
    base::Json state = base::Json::object({{"thread", thread.rawValue}});
    if (folder) state.asObject()->push_back({"folder", *folder});
    std::string text = base::writeJson(state).value_or("{}");
    return Data(text.begin(), text.end());
}

// The "thread" of a thread tab's state; plug-ins rewrite that state, so it is read with care.
std::optional<std::string> stateThread(const Workspace::Tab& tab) {
    if (!tab.state) return std::nullopt;
    try {
        base::Json state =
            base::parseJson(std::string_view(reinterpret_cast<const char*>(tab.state->data()), tab.state->size()));
        const base::Json* thread = state.find("thread");
        const std::string* text = thread ? thread->asString() : nullptr;
        // An empty id counts as no thread, so a tab holding one matches no search.
        if (text && !text->empty()) return *text;
    } catch (const base::JsonError&) {
    }
    // Reached for text that does not parse as well as for a missing, non-string or empty "thread".
    return std::nullopt;
}

// The "url" a tab's state names (as preview tabs' do); nothing when it names none.
std::optional<std::string> stateURL(const std::optional<Data>& state) {
    if (!state) return std::nullopt;
    try {
        base::Json json = base::parseJson(std::string_view(reinterpret_cast<const char*>(state->data()), state->size()));
        const base::Json* url = json.find("url");
        const std::string* text = url ? url->asString() : nullptr;
        if (text && !text->empty()) return *text;
    } catch (const base::JsonError&) {
    }
    return std::nullopt;
}

}  // namespace

// Works in two steps because weak_from_this gives an empty pointer inside a constructor: start
// registers callbacks that hold weak pointers, so it must run after make_shared owns the object.
std::shared_ptr<Workspace> Workspace::make(std::shared_ptr<ContributionRegistry> registry, Services services,
                                           rt::MainLoop& loop, std::optional<std::filesystem::path> file) {
    auto workspace = std::make_shared<Workspace>(Key{}, std::move(registry), std::move(services), loop, std::move(file));
    workspace->start();
    return workspace;
}

Workspace::Workspace(Key, std::shared_ptr<ContributionRegistry> registry, Services services, rt::MainLoop& loop,
                     std::optional<std::filesystem::path> file)
    : registry_(std::move(registry)), services_(std::move(services)), loop_(loop), file_(std::move(file)) {}

// Nothing is saved here. A delayed save still waiting finds its weak pointer expired and does
// nothing, so the last edits reach the file through save().
Workspace::~Workspace() {
    if (registryObservation_) registryObservation_();
}

// The order matters: the file is loaded, a stage is guaranteed, the registry is observed, the tabs
// are bound, and last the baselines for focus and file text are taken.
void Workspace::start() {
    if (file_) {
        // Content whose top level is not an object is refused by the check, and what was set aside
        // is logged.
        std::optional<base::Json> json = readJsonFile(
            *file_, loop_.clock().wallNow(), [](const base::Json& value) { return value.asObject() != nullptr; },
            [this](const SetAside& aside) { services_.log("workspace.corrupt", aside.describe(*file_)); });
        if (json) load(*json);
    }
    // Other methods index stages_[focusedStage_] unchecked, so there must be at least one stage,
    // and its focusedPane must name a pane it has.
    if (stages_.empty()) {
        UUID pane = UUID::random();
        stages_.push_back(Stage{UUID::random(), std::nullopt, {Pane{pane}}, pane});
        focusedStage_ = 0;
    }
    // Observed before the tabs are bound, so that a type registered while a tab's builder runs is
    // still noticed.
    registryObservation_ = registry_->observe(
        [weak = weak_from_this()](const ContributionRegistry::Entry& entry, ContributionRegistry::Change change) {
            if (auto self = weak.lock()) self->tabTypeChanged(entry, change);
        });
    // The ids are gathered first because bind runs plug-in code that may open or close tabs, which
    // would break a loop over the vectors themselves.
    std::vector<UUID> ids;
    for (const Stage& stage : stages_)
        for (const Pane& pane : stage.panes)
            for (const Tab& tab : pane.tabs) ids.push_back(tab.info.id);
    for (const UUID& id : ids) bind(id);
    // Recorded without telling observers, as the starting point focusMayHaveChanged compares with.
    lastFocused_ = focusedTab();
    // The text as it stands after loading counts as already written, so a save that yields the
    // same text touches no file.
    written_ = base::writeJson(toJSON()).value_or("");
}

// The pointer leads into a pane's vector: use it before the next edit of the workspace and do not
// keep it.
const Workspace::Tab* Workspace::tab(const UUID& id) const {
    std::optional<Position> position = find(id);
    if (!position) return nullptr;
    return &stages_[position->stage].panes[position->pane].tabs[position->tab];
}

// Scans every stage, pane and tab. The indexes hold until something is inserted, erased or moved,
// so callers ask again after running outside code.
std::optional<Workspace::Position> Workspace::find(const UUID& id) const {
    for (std::size_t s = 0; s < stages_.size(); ++s)
        for (std::size_t p = 0; p < stages_[s].panes.size(); ++p)
            for (std::size_t t = 0; t < stages_[s].panes[p].tabs.size(); ++t)
                if (stages_[s].panes[p].tabs[t].info.id == id) return Position{s, p, t};
    return std::nullopt;
}

// Looks in the focused stage first, so a thread shown in two stages resolves to the tab in front.
// With four stages and stage 2 focused, the order is 2, 0, 1, 3.
std::optional<Workspace::Position> Workspace::findThread(const std::string& thread) const {
    std::optional<Position> found;
    auto search = [&](std::size_t s) {
        for (std::size_t p = 0; p < stages_[s].panes.size() && !found; ++p)
            for (std::size_t t = 0; t < stages_[s].panes[p].tabs.size() && !found; ++t)
                if (shownThread(stages_[s].panes[p].tabs[t]) == thread) found = Position{s, p, t};
    };
    search(focusedStage_);
    for (std::size_t s = 0; s < stages_.size() && !found; ++s)
        if (s != focusedStage_) search(s);
    return found;
}

// The session type counts even while no plug-in has registered it, so threads in its unbound tabs
// are still found. Other types count while they are registered with the showsThreads flag.
bool Workspace::showsThreads(const std::string& type) const {
    if (type == kSessionType) return true;
    auto entry = registry_->find(ContributionKind::tabTypes, type);
    return entry && entry->contribution.as<Contribution::TabType>()->showsThreads;
}

// The type is checked before the state is read, so a "thread" key in some other tab's state is not
// taken for a shown thread.
std::optional<std::string> Workspace::shownThread(const Tab& tab) const {
    return showsThreads(tab.info.type) ? stateThread(tab) : std::nullopt;
}

// Takes the first match in the registry's order, at each call. A tab placed before such a type is
// registered gets the session type, and a later registration does not change it.
std::string Workspace::threadTabType() const {
    // A plug-in's type that shows threads (a thread's page) takes the thread; the session tab, the
    // agent's terminal, is what the terminal toggle swaps it for, and what opens without one.
    for (const ContributionRegistry::EntryRef& entry : registry_->all())
        if (const auto* type = entry->contribution.as<Contribution::TabType>();
            type && type->showsThreads && type->id != kSessionType)
            return type->id;
    return std::string(kSessionType);
}

// Falls back to the first pane when the id matches none. Index 0 is valid because each stage keeps
// at least one pane: start, addStage and load give it one, and closeTab leaves the last one
// standing.
std::size_t Workspace::focusedPaneIndex(const Stage& stage) const {
    for (std::size_t p = 0; p < stage.panes.size(); ++p)
        if (stage.panes[p].id == stage.focusedPane) return p;
    return 0;
}

// An unregistered type has no title to offer, so its id stands in.
std::string Workspace::titleFor(const std::string& type) const {
    if (auto entry = registry_->find(ContributionKind::tabTypes, type))
        return entry->contribution.as<Contribution::TabType>()->title;
    return type;
}

// Edits the tree and nothing else: callers follow with bind, focusMayHaveChanged and changed. The
// stage's focused pane decides where the tab goes, and focusedStage_ stays as it was, so a tab can
// be placed in a stage out of sight.
UUID Workspace::place(std::size_t stageIndex, Tab tab, TabPlacement placement) {
    Stage& stage = stages_[stageIndex];
    // Copied now because the tab is moved into its pane before the id is used.
    const UUID id = tab.info.id;
    const std::size_t paneIndex = focusedPaneIndex(stage);
    // A split beside an empty pane would leave the empty one on screen: the tab takes it instead.
    if (placement == TabPlacement::focusedPane || stage.panes[paneIndex].tabs.empty()) {
        Pane& pane = stage.panes[paneIndex];
        pane.tabs.push_back(std::move(tab));
        pane.selected = id;
    } else {
        // The new pane goes right after the focused one: with panes A, B, C and B focused at index
        // 1, it is inserted at index 2, giving A, B, new, C.
        Pane pane{UUID::random(), placement == TabPlacement::splitRight ? PaneSplit::right : PaneSplit::down};
        pane.tabs.push_back(std::move(tab));
        pane.selected = id;
        // Read from the pane before the next line moves it away.
        stage.focusedPane = pane.id;
        stage.panes.insert(stage.panes.begin() + static_cast<std::ptrdiff_t>(paneIndex + 1), std::move(pane));
    }
    return id;
}

// Sets the stage, its pane and the pane's selection together, so that focusedTab returns this tab.
// The position must come from a lookup made since the last edit.
void Workspace::reveal(const Position& position) {
    focusedStage_ = position.stage;
    Stage& stage = stages_[position.stage];
    Pane& pane = stage.panes[position.pane];
    stage.focusedPane = pane.id;
    pane.selected = pane.tabs[position.tab].info.id;
    focusMayHaveChanged();
    changed();
}

// Without `focus` the stage is added at the end and the focused one stays, which
// focusMayHaveChanged then finds unchanged.
UUID Workspace::addStage(std::optional<SessionID> session, bool focus) {
    const UUID pane = UUID::random();
    const UUID id = UUID::random();
    stages_.push_back(Stage{id, std::move(session), {Pane{pane}}, pane});
    if (focus) focusedStage_ = stages_.size() - 1;
    focusMayHaveChanged();
    changed();
    return id;
}

// Uses the stage that already has the session, else the focused stage if it has none, else a new
// one. It places a new tab without looking for one that shows the thread; openThread makes that
// check before it comes here.
UUID Workspace::openSession(const SessionID& session, const std::optional<std::string>& title,
                            const std::optional<std::string>& folder) {
    auto stage = std::ranges::find_if(stages_, [&](const Stage& s) { return s.session == session; });
    // The stage in sight that is no thread's (a new workspace, with the terminals opened before
    // the thread's first message) becomes the thread's, tabs and all: a stage of its own would
    // take those tabs out of sight.
    if (stage == stages_.end() && !stages_[focusedStage_].session) {
        stages_[focusedStage_].session = session;
        stage = stages_.begin() + static_cast<std::ptrdiff_t>(focusedStage_);
    }
    if (stage == stages_.end()) {
        const UUID pane = UUID::random();
        stages_.push_back(Stage{UUID::random(), session, {Pane{pane}}, pane});
        // push_back may reallocate the vector and invalidate iterators, so the stage is located
        // again.
        stage = stages_.end() - 1;
    }
    focusedStage_ = static_cast<std::size_t>(stage - stages_.begin());
    UUID placed = placeSession(focusedStage_, session, title, folder, TabPlacement::focusedPane);
    // A session opened from a page (an automation's run) is shown, not left behind the page.
    if (services_.showStage) services_.showStage();
    return placed;
}

// Places the tab before binding it, since bind finds the tab by id in the tree. The stage's
// session is left alone, so a thread can sit in a stage that belongs to another thread or to none.
UUID Workspace::placeSession(std::size_t stage, const SessionID& thread, const std::optional<std::string>& title,
                             const std::optional<std::string>& folder, TabPlacement placement) {
    Tab tab{TabInfo{UUID::random(), threadTabType(), title.value_or("Agent")}, sessionState(thread, folder)};
    UUID id = place(stage, std::move(tab), placement);
    bind(id);
    focusMayHaveChanged();
    changed();
    return id;
}

// Goes through the stage's own focusedPane, so returning to a stage restores the pane last used
// there.
bool Workspace::focusStage(const UUID& id) {
    auto stage = std::ranges::find_if(stages_, [&](const Stage& s) { return s.id == id; });
    if (stage == stages_.end()) return false;
    return focusPane(stage->focusedPane);
}

// The title comes from the first tab showing the stage's thread. When no tab shows it, as after
// that tab was closed, a plain "Thread" is given.
std::string Workspace::stageTitle(const Stage& stage) const {
    if (!stage.session) return "No thread";
    for (const Pane& pane : stage.panes)
        for (const Tab& tab : pane.tabs)
            if (shownThread(tab) == stage.session->rawValue) return tab.info.title;
    return "Thread";
}

// Creates nothing. It prefers a tab showing the thread, then a stage that has the session although
// no tab shows it, and returns false, with nothing changed, when there is neither.
bool Workspace::showSession(const SessionID& session) {
    if (std::optional<Position> shown = findThread(session.rawValue)) {
        reveal(*shown);
    } else {
        auto stage = std::ranges::find_if(stages_, [&](const Stage& s) { return s.session == session; });
        if (stage == stages_.end()) return false;
        focusedStage_ = static_cast<std::size_t>(stage - stages_.begin());
        focusMayHaveChanged();
        changed();
    }
    // Shown means in sight: a page in front of the stage would only change the window's title.
    if (services_.showStage) services_.showStage();
    return true;
}

// The handle's functions hold the stage's id and a weak pointer, not an index or a reference, so
// they can be called after stages have moved in memory. Once the workspace is gone, tabs gives an
// empty list, open gives nothing and close does nothing.
std::optional<MCPStage> Workspace::stageOf(const SessionID& session) {
    auto stage = std::ranges::find_if(stages_, [&](const Stage& s) { return s.session == session; });
    if (stage == stages_.end()) return std::nullopt;
    const UUID stageID = stage->id;
    std::weak_ptr<Workspace> weak = weak_from_this();
    MCPStage handle;
    handle.tabs = [weak, stageID] {
        std::vector<OpenTab> tabs;
        auto self = weak.lock();
        if (!self) return tabs;
        for (Stage& s : self->stages_)
            if (s.id == stageID)
                for (Pane& pane : s.panes)
                    for (Tab& tab : pane.tabs) tabs.push_back(OpenTab{tab.info, currentState(tab)});
        return tabs;
    };
    handle.open = [weak, stageID](const std::string& type, const std::optional<std::string>& title,
                                  const std::optional<Data>& state) -> std::optional<UUID> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        auto s = std::ranges::find_if(self->stages_, [&](const Stage& each) { return each.id == stageID; });
        if (s == self->stages_.end()) return std::nullopt;
        // A missing title is filled from the registered type. The tab goes into the stage's
        // focused pane and is selected there, while focusedStage_ stays, so opening in a
        // background stage does not bring it forward.
        Tab tab{TabInfo{UUID::random(), type, title.value_or(self->titleFor(type))}, state};
        UUID id = self->place(static_cast<std::size_t>(s - self->stages_.begin()), std::move(tab),
                              TabPlacement::focusedPane);
        self->bind(id);
        self->focusMayHaveChanged();
        self->changed();
        return id;
    };
    handle.close = [weak](const UUID& id) {
        if (auto self = weak.lock()) self->closeTab(id);
    };
    return handle;
}

// Gives a tab its context and view. It returns quietly when the tab is gone or already bound, the
// type is not registered, or the plug-in's scope is missing or disposed; the tab then keeps its
// state, and tabTypeChanged tries again when the type is added.
void Workspace::bind(const UUID& id) {
    std::optional<Position> position = find(id);
    if (!position || at(*position).context) return;
    // A copy, because it is still needed after the builder has run, when the tab may have moved or
    // gone.
    const TabInfo info = at(*position).info;
    ContributionRegistry::EntryRef entry = registry_->find(ContributionKind::tabTypes, info.type);
    if (!entry) return;
    std::shared_ptr<PluginScope> pluginScope = services_.scope ? services_.scope(entry->plugin) : nullptr;
    if (!pluginScope || pluginScope->isDisposed()) return;
    // A scope of the tab's own lets closeTab and unbind end what this view started without
    // disposing the plug-in's scope.
    std::shared_ptr<PluginScope> scope = pluginScope->child("tab-" + info.id.toString());
    std::weak_ptr<Workspace> weak = weak_from_this();
    // The callbacks carry the tab's id, so they reach it wherever it was moved, and do nothing
    // once it or the workspace is gone.
    auto context = TabContext::make(
        info, scope, at(*position).state, at(*position).viewState,
        [weak, id](const std::optional<Data>& state) {
            if (auto self = weak.lock()) self->tabSaved(id, state);
        },
        [weak, id](const std::string& title) {
            if (auto self = weak.lock()) self->tabTitled(id, title);
        },
        [weak] {
            if (auto self = weak.lock()) self->changed();
        });
    // The builder is plug-in code: it may open or close tabs, so the tab is looked up again after.
    std::optional<PluginView> view;
    // A builder that throws a std::exception is logged and leaves the view empty. The context is
    // still attached below, so bind returns early for this tab until an unbind clears it.
    try {
        view = entry->contribution.as<Contribution::TabType>()->view(context);
    } catch (const std::exception& error) {
        services_.log("tab.failed", info.type + ": " + error.what());
    }
    // If the builder closed the tab, or a nested call bound it first, this attempt is surplus: its
    // scope is disposed and the tab keeps what it has.
    position = find(id);
    if (!position || at(*position).context) {
        scope->dispose();
        return;
    }
    Tab& tab = at(*position);
    tab.context = std::move(context);
    tab.view = std::move(view);
    // Records which registration built the view, so that tabTypeChanged can tell its removal from
    // that of another registration of the same type.
    tab.typeSerial = entry->serial;
}

// Takes a tab back to its unbound form while keeping its data: unread state is pulled in first,
// then the tab is cleared, the view state captured, and the scope disposed last.
void Workspace::unbind(const UUID& id) {
    std::optional<Position> position = find(id);
    if (!position || !at(*position).context) return;
    // Must come before the context is detached, since currentState reads unread state through
    // tab.context.
    currentState(at(*position));
    std::shared_ptr<TabContext> context = std::move(at(*position).context);
    Tab& tab = at(*position);
    tab.context = nullptr;
    tab.view.reset();
    tab.typeSerial = 0;
    std::optional<TabContext::ViewState> captured = context->captureViewState();
    // Capturing calls out of this class, so the tab is looked up again; if it has gone, the
    // captured state is dropped.
    if ((position = find(id))) at(*position).viewState = std::move(captured);
    context->scope()->dispose();
}

// Brings the tabs' stored states up to date with their live contexts. toJSON reads those stored
// fields as they are, so write calls this first.
void Workspace::captureViewStates() {
    // Shared pointers keep each context alive, and the separate list keeps the loop sound, if a
    // capture opens or closes tabs.
    std::vector<std::pair<UUID, std::shared_ptr<TabContext>>> live;
    for (const Stage& stage : stages_)
        for (const Pane& pane : stage.panes)
            for (const Tab& tab : pane.tabs)
                if (tab.context) live.emplace_back(tab.info.id, tab.context);
    for (const auto& [id, context] : live) {
        std::optional<TabContext::ViewState> captured = context->captureViewState();
        if (std::optional<Position> position = find(id)) {
            at(*position).viewState = std::move(captured);
            currentState(at(*position));
        }
    }
}

// An added type binds the tabs of that type that have no context. For any other change, tabs are
// picked by the serial of the registration that built them, so those built by a different one are
// left alone.
void Workspace::tabTypeChanged(const ContributionRegistry::Entry& entry, ContributionRegistry::Change change) {
    const auto* type = entry.contribution.as<Contribution::TabType>();
    if (!type) return;
    std::vector<UUID> ids;
    for (const Stage& stage : stages_)
        for (const Pane& pane : stage.panes)
            for (const Tab& tab : pane.tabs)
                if (tab.info.type == type->id &&
                    (change == ContributionRegistry::Change::added ? !tab.context : tab.typeSerial == entry.serial))
                    ids.push_back(tab.info.id);
    for (const UUID& id : ids) {
        // The bind that follows looks in the registry again: if a tab was built by registration 7
        // and the type is now also registered as 9, removing 7 hands the tab to the one the
        // registry finds. If it finds none, the tab stays unbound.
        if (change == ContributionRegistry::Change::removed) unbind(id);
        bind(id);
    }
    if (!ids.empty()) changed();
}

void Workspace::tabPlaced(const UUID& id) {
    std::optional<Position> position = find(id);
    if (!position) return;
    // The local shared pointer keeps the context alive should this call lead to the tab being
    // closed.
    if (std::shared_ptr<TabContext> context = at(*position).context) context->viewWasPlaced();
}

// Pulls the state from the context when the context says it holds some not yet read, and stores it
// in the tab. The reference points into the tab, so copy it before the next edit.
const std::optional<Data>& Workspace::currentState(Tab& tab) {
    if (tab.context && tab.context->hasUnreadState()) tab.state = tab.context->state();
    return tab.state;
}

// The saved state replaces the old one entirely, and an empty optional clears it. Focus is not
// checked because TabInfo does not change here.
void Workspace::tabSaved(const UUID& id, const std::optional<Data>& state) {
    std::optional<Position> position = find(id);
    if (!position) return;
    at(*position).state = state;
    changed();
}

void Workspace::tabTitled(const UUID& id, const std::string& title) {
    std::optional<Position> position = find(id);
    if (!position) return;
    at(*position).info.title = title;
    // The title is part of the TabInfo that focus observers receive, so a rename goes through the
    // same check as a change of focus.
    focusMayHaveChanged();
    changed();
}

void Workspace::focusMayHaveChanged() {
    std::optional<TabInfo> now = focusedTab();
    if (now == lastFocused_) return;
    // Stored before observers run, so that one which moves the focus again is compared with the
    // new value. They are handed the local copy, which such a nested change does not alter.
    lastFocused_ = now;
    focusObservers_.fire(now);
}

// Observers run before the save is scheduled. The save serialises the workspace when it runs, so
// it includes whatever they changed.
void Workspace::changed() {
    changeObservers_.fire();
    scheduleSave();
}

// Typing in a tab changes its state with every key: the whole file, written and synced, follows
// at most twice a second.
void Workspace::scheduleSave() {
    // One pending save covers later changes too, since write takes the whole workspace as it is
    // then.
    if (!file_ || pendingSave_) return;
    constexpr rt::Clock::Duration saveSpacing = std::chrono::milliseconds(500);
    rt::Clock::Duration wait{0};
    // With the last save at 1000 ms, a change at 1200 ms waits 1500 - 1200 = 300 ms. One at 1700
    // ms would give -200, raised to 0, and is saved without further delay.
    if (lastSave_) wait = std::max(rt::Clock::Duration{0}, *lastSave_ + saveSpacing - loop_.clock().monotonicNow());
    pendingSave_ = loop_.after(wait, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // Cleared first, so write does not cancel the timer that is running, and a change made
            // during the capture can schedule the next save.
            self->pendingSave_ = {};
            self->write();
        }
    });
}

// Cancels a waiting save, since this one covers it. View states are captured even without a file,
// which keeps those in memory current.
void Workspace::write() {
    if (pendingSave_) std::exchange(pendingSave_, {})();
    captureViewStates();
    if (!file_) return;
    // Counts from the attempt, so the spacing also applies when the text turns out to be unchanged
    // or cannot be made.
    lastSave_ = loop_.clock().monotonicNow();
    std::optional<std::string> text = base::writeJson(toJSON());
    if (!text) {
        services_.log("workspace.writeFailed", "a number that is not finite cannot be written");
        return;
    }
    if (*text == written_) return;
    // Set before the write has happened, so that an identical save meanwhile is not queued twice;
    // a failure clears it again.
    written_ = *text;
    if (!writer_) writer_ = std::make_unique<rt::SerialQueue>("workspace");
    // A failed write is told on the main thread, and the next save writes the whole file again.
    writer_->execute([file = *file_, text = std::move(*text), poster = loop_.poster(), weak = weak_from_this()] {
        // Runs on the queue with its own copies of path and text. Members are touched in the
        // posted function, which runs on the loop.
        try {
            writeJsonText(file, text);
        } catch (const std::exception& error) {
            poster.post([weak, why = std::string(error.what())] {
                if (auto self = weak.lock()) {
                    // An empty string equals no JSON text, so the next write cannot be skipped as
                    // unchanged. If a newer save has succeeded meanwhile, the cost is one repeated
                    // write.
                    self->written_.clear();
                    self->services_.log("workspace.writeFailed", why);
                }
            });
        }
    });
}

// Blocks until the file work is finished. A failure is posted to the loop, so it is logged on a
// later turn, after this has returned.
void Workspace::save() {
    write();
    waitForWrites();
}

// Queues a marker job behind the writes and waits for it, relying on the queue running jobs in
// order. Calling this from the queue itself would wait forever. Without a writer nothing was
// queued.
void Workspace::waitForWrites() {
    if (!writer_) return;
    std::promise<void> done;
    std::future<void> written = done.get_future();
    // Capturing a local by reference is sound because this function does not return before the job
    // has set the promise.
    writer_->execute([&done] { done.set_value(); });
    written.wait();
}

// Moves both the stage and the pane focus. An unknown id returns false with nothing changed and
// nobody told.
bool Workspace::focusPane(const UUID& paneID) {
    for (std::size_t s = 0; s < stages_.size(); ++s)
        for (const Pane& pane : stages_[s].panes)
            if (pane.id == paneID) {
                focusedStage_ = s;
                stages_[s].focusedPane = paneID;
                focusMayHaveChanged();
                changed();
                return true;
            }
    return false;
}

// Reorders within the tab's own pane. The index counts after removal: moving A to 2 in A, B, C, D
// leaves B, C, D and gives B, C, A, D. An index past the end puts the tab last. The selection is
// kept by id, so it needs no update.
void Workspace::moveTab(const UUID& id, std::size_t index) {
    std::optional<Position> position = find(id);
    if (!position) return;
    std::vector<Tab>& tabs = stages_[position->stage].panes[position->pane].tabs;
    Tab moving = std::move(tabs[position->tab]);
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(position->tab));
    tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(std::min(index, tabs.size())), std::move(moving));
    changed();
}

Off Workspace::observeChanges(std::function<void()> changed) { return changeObservers_.add(std::move(changed)); }

// An unregistered type whose state names no url still gets a tab: bind leaves it unbound, and
// tabTypeChanged fills it in once the type is added.
void Workspace::openTab(const std::string& type, const std::optional<Data>& state, TabPlacement placement) {
    // No plug-in shows the type: what its state names opens in the default application rather
    // than in a blank tab.
    if (!registry_->find(ContributionKind::tabTypes, type))
        if (std::optional<std::string> url = stateURL(state)) {
            services_.log("tab.elsewhere", type + " is not registered; " + *url + " goes to the default application");
            ui::Opener::shared().openOrTell(*url);
            return;
        }
    UUID id = place(focusedStage_, Tab{TabInfo{UUID::random(), type, titleFor(type)}, state}, placement);
    if (!registry_->find(ContributionKind::tabTypes, type))
        services_.log("tab.dormant", type + " is not registered; the tab waits for it");
    bind(id);
    focusMayHaveChanged();
    changed();
    if (services_.showStage) services_.showStage();
}

// The tab to bring forward is the one nearest to the person: the focused tab, else one shown in a
// pane of the focused stage, else any of the focused stage, else the first of the other stages.
bool Workspace::revealTab(const std::string& type) {
    // The focused tab already matches, so nothing is changed, announced or saved.
    if (std::optional<TabInfo> focused = focusedTab(); focused && focused->type == type) return true;
    std::optional<Position> found;
    // The loops stop once `found` is set, so an earlier pass wins and later calls do nothing.
    // `shownOnly` limits a pass to the selected tab of each pane.
    auto consider = [&](std::size_t s, bool shownOnly) {
        for (std::size_t p = 0; p < stages_[s].panes.size() && !found; ++p) {
            const Pane& pane = stages_[s].panes[p];
            for (std::size_t t = 0; t < pane.tabs.size() && !found; ++t)
                if (pane.tabs[t].info.type == type && (!shownOnly || pane.selected == pane.tabs[t].info.id))
                    found = Position{s, p, t};
        }
    };
    consider(focusedStage_, true);
    consider(focusedStage_, false);
    for (std::size_t s = 0; s < stages_.size(); ++s)
        if (s != focusedStage_) consider(s, false);
    if (!found) return false;
    reveal(*found);
    return true;
}

// Gives nothing when the pane has no selection, either because it is empty or because newWorkspace
// cleared it while its tabs stayed.
std::optional<TabInfo> Workspace::focusedTab() {
    const Stage& stage = stages_[focusedStage_];
    const Pane& pane = stage.panes[focusedPaneIndex(stage)];
    for (const Tab& tab : pane.tabs)
        if (pane.selected == tab.info.id) return tab.info;
    return std::nullopt;
}

// Asks the openers from the highest priority down and takes the first that returns a tab. False
// means that none took the URL.
bool Workspace::open(const URL& url, TabPlacement placement) {
    std::vector<ContributionRegistry::EntryRef> openers = registry_->ofKind(ContributionKind::openers);
    // The sort is stable, so equal priorities keep the registry's order: 5, 10, 5 becomes 10, then
    // the first 5, then the second.
    std::ranges::stable_sort(openers, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::Opener>()->priority >
               b->contribution.template as<Contribution::Opener>()->priority;
    });
    for (const auto& entry : openers) {
        const auto* opener = entry->contribution.as<Contribution::Opener>();
        std::optional<OpenedTab> opened;
        // An opener that throws a std::exception is logged and treated as having declined, so the
        // next one is asked.
        try {
            opened = opener->tab(url);
        } catch (const std::exception& error) {
            services_.log("opener.failed", opener->id + ": " + error.what());
        }
        if (!opened) continue;
        openTab(opened->type, opened->state, placement);
        return true;
    }
    return false;
}

bool Workspace::revealTab(const UUID& id) {
    std::optional<Position> position = find(id);
    if (!position) return false;
    reveal(*position);
    if (services_.showStage) services_.showStage();
    return true;
}

// Removes the tab, repairs selection and pane focus, and then disposes the tab's scope, so
// clean-up code that calls back finds a consistent tree without the tab.
void Workspace::closeTab(const UUID& id) {
    std::optional<Position> position = find(id);
    if (!position) return;
    Stage& stage = stages_[position->stage];
    Pane& pane = stage.panes[position->pane];
    // Moved out before the erase so that its context lives on until its scope is disposed below.
    Tab closed = std::move(pane.tabs[position->tab]);
    pane.tabs.erase(pane.tabs.begin() + static_cast<std::ptrdiff_t>(position->tab));
    if (pane.selected == id) {
        pane.selected.reset();
        // The tab that slid into the gap is selected, or the last one: closing B in A, B, C gives
        // min(1, 1) and selects C; closing C gives min(2, 1) and selects B.
        if (!pane.tabs.empty()) pane.selected = pane.tabs[std::min(position->tab, pane.tabs.size() - 1)].info.id;
    }
    // A stage keeps its last pane even when empty, which focusedPaneIndex and focusedTab depend
    // on.
    if (pane.tabs.empty() && stage.panes.size() > 1) {
        // Worked out before the erase, after which `pane` no longer refers to the closed tab's
        // pane.
        const bool wasFocused = stage.focusedPane == pane.id;
        stage.panes.erase(stage.panes.begin() + static_cast<std::ptrdiff_t>(position->pane));
        // Focus goes to the pane before the removed one, or to the new first pane when the first
        // was removed.
        if (wasFocused) stage.focusedPane = stage.panes[position->pane > 0 ? position->pane - 1 : 0].id;
    }
    // What the tab's view started ends now, its pending work flushed by its clean-ups.
    if (closed.context) closed.context->scope()->dispose();
    focusMayHaveChanged();
    changed();
}

// Lists tabs in stage, pane and tab order, bound or not. It is not const because currentState may
// store freshly read state in a tab.
std::vector<OpenTab> Workspace::openTabs(const std::string& type) {
    std::vector<OpenTab> tabs;
    for (Stage& stage : stages_)
        for (Pane& pane : stage.panes)
            for (Tab& tab : pane.tabs)
                if (tab.info.type == type) tabs.push_back(OpenTab{tab.info, currentState(tab)});
    return tabs;
}

std::vector<OpenTab> Workspace::shownTabs(const std::string& type) {
    std::vector<OpenTab> tabs;
    // Without a stageShown service the stage is taken to be in sight. When the service says it is
    // not, no tab counts as shown.
    if (services_.stageShown && !services_.stageShown()) return tabs;
    for (Pane& pane : stages_[focusedStage_].panes)
        for (Tab& tab : pane.tabs)
            if (pane.selected == tab.info.id && tab.info.type == type) tabs.push_back(OpenTab{tab.info, currentState(tab)});
    return tabs;
}

Off Workspace::observeFocusedTab(std::function<void(const std::optional<TabInfo>&)> handler) {
    return focusObservers_.add(std::move(handler));
}

// A thread already shown is revealed where it is, whatever the placement, and is not resumed.
// Otherwise a tab is placed and the session started if needed.
void Workspace::openThread(const std::string& thread, const std::optional<std::string>& folder,
                           const std::optional<std::string>& title, ThreadPlacement placement) {
    if (thread.empty()) return;
    if (services_.showStage) services_.showStage();
    if (std::optional<Position> shown = findThread(thread)) {
        reveal(*shown);
        return;
    }
    const SessionID id(thread);
    switch (placement) {
    case ThreadPlacement::automatic: openSession(id, title, folder); break;
    case ThreadPlacement::focusedPane: placeSession(focusedStage_, id, title, folder, TabPlacement::focusedPane); break;
    case ThreadPlacement::splitRight: placeSession(focusedStage_, id, title, folder, TabPlacement::splitRight); break;
    }
    // Without a sessionRuns service the session is taken not to be running, so it is resumed.
    if (services_.resume && !(services_.sessionRuns && services_.sessionRuns(id))) services_.resume(id, folder, title);
}

bool Workspace::isThreadOpen(const std::string& thread) { return !thread.empty() && findThread(thread).has_value(); }

std::optional<std::string> Workspace::focusedThread() {
    const Stage& stage = stages_[focusedStage_];
    const Pane& pane = stage.panes[focusedPaneIndex(stage)];
    for (const Tab& tab : pane.tabs)
        if (pane.selected == tab.info.id) return shownThread(tab);
    return std::nullopt;
}

// Reads the stage's session, which can differ from focusedThread: a thread placed with splitRight
// leaves the session of the stage around it unchanged.
std::optional<std::string> Workspace::stageThread() {
    const std::optional<SessionID>& session = stages_[focusedStage_].session;
    if (!session) return std::nullopt;
    return session->rawValue;
}

// The new workspace is the stage without a session, shown empty: its focused pane shows no tab, so
// the empty stage's form shows there while the tabs opened on it (terminals) stay in its strip.
// A stage per request would leave those tabs on a stage nothing leads back to.
void Workspace::newWorkspace() {
    // The focused stage is used if it has no session, else the first stage without one, else a new
    // stage is added.
    std::size_t plain = focusedStage_;
    if (stages_[plain].session) {
        auto found = std::ranges::find_if(stages_, [](const Stage& s) { return !s.session; });
        if (found == stages_.end()) {
            addStage(std::nullopt, true);
            return;
        }
        plain = static_cast<std::size_t>(found - stages_.begin());
    }
    focusedStage_ = plain;
    Stage& stage = stages_[plain];
    // Tabs without a selection are a valid state here: the tabs remain and focusedTab gives
    // nothing.
    stage.panes[focusedPaneIndex(stage)].selected.reset();
    focusMayHaveChanged();
    changed();
}

// Keeps the tab's id and place while changing what it shows. unbind must come first: it ends the
// old view, and bind would return early while a context is attached.
void Workspace::replaceTab(const UUID& id, const std::string& type, const std::optional<Data>& state) {
    unbind(id);
    // Looked up after unbind, which calls out of this class and may have led to the tab being
    // closed.
    std::optional<Position> position = find(id);
    if (!position) return;
    Tab& tab = at(*position);
    tab.info.type = type;
    tab.info.title = titleFor(type);
    tab.state = state;
    // The captured view state came from the old type's view, so it is not handed to the new one.
    tab.viewState.reset();
    bind(id);
    focusMayHaveChanged();
    changed();
}

std::optional<Data> Workspace::state(const UUID& tab) {
    std::optional<Position> position = find(tab);
    if (!position) return std::nullopt;
    return currentState(at(*position));
}

}  // namespace vexo::host
