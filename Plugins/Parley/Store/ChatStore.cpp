// The chat store: start-up from storage and the host, the thread list, projects, page and route,
// and the default settings that follow the core settings.

#include "Store/ChatStore.h"

#include "Chat/Chat.h"
#include "Lead/LeadStore.h"

#include "Store/MetaTable.h"
#include "Store/TabStates.h"

#include "Transcripts/Lines.h"

#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"
#include "Kit/ProjectSections.h"
#include "Kit/TabInfo.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

#include "Base/Graphemes.h"

#include <algorithm>
#include <set>

namespace vexo::parley {

namespace {

// Merges what the host publishes with the records kept in storage into observed fields that the
// chat's views read. The constructor loads settings, records and sessions; startObserving then
// hooks up the host, and each callback refreshes the state it concerns. rebuild derives the thread
// list from host threads, sessions and records, so whatever changes one of these must update it
// before calling rebuild. The focused project and the focused tab together decide the route.
// Changed records go through saveMeta, which trims the table and writes it back with the entries
// that could not be decoded.
constexpr std::string_view settingsKey = "settings";
constexpr std::string_view metaKey = "meta";
constexpr std::string_view permissionModeSetting = "vexo.chat.permissionMode";
constexpr std::string_view modelSetting = "vexo.chat.model";
constexpr std::string_view effortSetting = "vexo.chat.effort";
constexpr std::string_view chatSettingPrefix = "vexo.chat.";

}  // namespace

// Construction and observing are two steps because startObserving calls weak_from_this, which
// yields an empty pointer until a shared_ptr owns the store. Called from the constructor, every
// host callback would hold nothing and do nothing.
std::shared_ptr<ChatStore> ChatStore::make(std::shared_ptr<PluginScope> scope) {
    auto store = std::make_shared<ChatStore>(Key{}, std::move(scope));
    store->startObserving();
    return store;
}

// Members initialise in the order the class declares them: leads comes before scope_, so LeadStore
// gets its copy before scope is moved from, and settings_ comes last, so it can read through
// scope_. Reordering the declarations would break this.
ChatStore::ChatStore(Key, std::shared_ptr<PluginScope> scope)
    : route(ChatRoute::newThread()),
      leads(LeadStore::make(scope)),
      scope_(std::move(scope)),
      settings_(scope_->storage()->value<ChatSettings>(std::string(settingsKey)).value_or(ChatSettings())) {
    loadMeta();
    setSessions(scope_->sessions()->all());
}

// Records are decoded one by one, so a bad entry costs only itself. When the whole value cannot be
// read, the log says under which key the old text was kept, if it was.
void ChatStore::loadMeta() {
    StoredMap<ChatMeta> read = scope_->storage()->map<ChatMeta>(std::string(metaKey), PluginStorage::Unreadable::writtenBack);
    if (read.unreadableWhole)
        scope_->log("chat.meta", "The stored thread records are unreadable; " +
                                     (read.keptAside ? "kept under \"" + *read.keptAside + "\"" : std::string("not kept")));
    if (!read.unreadable.empty())
        scope_->log("chat.meta", std::to_string(read.unreadable.size()) + " stored thread records are unreadable; kept as stored");
    // Held for saveMeta, which replaces the whole stored value; without this list the next save
    // would erase these entries.
    unreadableMeta_ = std::move(read.unreadable);
    meta.set(std::move(read.entries));
}

void ChatStore::startObserving() {
    // The callbacks capture a weak pointer so that the scope's observers do not keep the store
    // alive; once the store is gone, each of them does nothing.
    std::weak_ptr<ChatStore> weak = weak_from_this();
    scope_->onSessionsChange([weak](const std::vector<SessionInfo>& list) {
        if (auto self = weak.lock()) {
            // Sessions go first, since rebuild reads them for each thread's activity, and the
            // models are told last, when sessions and list are both current.
            self->setSessions(list);
            self->rebuild();
            // A copy: a model's merge may start or end other work that changes the table.
            std::map<std::string, std::shared_ptr<Chat>> live = self->chats;
            for (const auto& [id, model] : live) model->sessionsChanged();
        }
    });
    scope_->onThreadsChange([weak] {
        if (auto self = weak.lock()) self->rebuild();
    });
    scope_->onThreadMoved([weak](const std::string& thread, const std::string& folder) {
        if (auto self = weak.lock()) self->moved(thread, folder);
    });
    scope_->onProjectsChange([weak] {
        if (auto self = weak.lock()) self->projectsChanged();
    });
    scope_->onPageChange([weak](const std::string&) {
        if (auto self = weak.lock()) self->pageChanged();
    });
    // Only a store without saved settings takes over all three core values at start. Once settings
    // are saved, a core value is copied only when its own key changes, so choices made in the chat
    // survive a restart.
    if (!scope_->storage()->value<ChatSettings>(std::string(settingsKey))) applyCoreDefaults(std::nullopt);
    scope_->onCoreSettingChange([weak](const std::string& key) {
        if (auto self = weak.lock(); self && key.starts_with(chatSettingPrefix)) self->applyCoreDefaults(key);
    });
    // The order matters: projectsChanged sets the focused project, which the route falls back on,
    // and rebuild fills the list in which chat looks up a folder. pageChanged needs both, as it
    // may make the model of the shown thread.
    projectsChanged();
    rebuild();
    pageChanged();
}

void ChatStore::setSessions(const std::vector<SessionInfo>& list) {
    std::map<SessionID, SessionInfo> byID;
    for (const SessionInfo& session : list) byID.try_emplace(session.id, session);  // the first wins
    sessions.set(std::move(byID));
}

void ChatStore::setSettings(ChatSettings value) {
    // Written before the observers hear of it, and before value is moved from.
    scope_->storage()->set(value, std::string(settingsKey));
    settings_.set(std::move(value));
}

// Builds the list in two passes: first the host's Claude threads, with stored title and folder
// filled in, then recent records the host does not publish yet. Threads of other agents are
// skipped in the first pass, so item usually does not find a Codex thread even though its tab can
// be shown.
void ChatStore::rebuild() {
    const std::map<SessionID, SessionInfo>& live = sessions.peek();
    const std::map<std::string, ChatMeta>& records = meta.peek();
    std::vector<ChatItem> list;
    std::set<std::string> seen;
    for (const ThreadSummary& thread : scope_->threads()->all()) {
        if (thread.agent != "claude") continue;
        seen.insert(thread.id);
        auto record = records.find(thread.id);
        const ChatMeta* stored = record == records.end() ? nullptr : &record->second;
        auto session = live.find(SessionID(thread.id));
        ChatItem item;
        item.id = thread.id;
        // A stored title beats the host's, while for the folder the host's value comes first and
        // the record only fills a gap.
        item.title = stored && stored->title ? *stored->title : thread.title;
        item.folder = thread.folder ? thread.folder : stored ? std::optional(stored->folder) : std::nullopt;
        item.updated = thread.updated;
        item.activity = session != live.end() ? std::optional(session->second.activity) : thread.activity;
        // The host reports activity although none of its own sessions runs the thread.
        item.elsewhere = session == live.end() && thread.activity.has_value();
        list.push_back(std::move(item));
    }
    Date now = MainThread::loop().clock().wallNow();
    for (const auto& [id, record] : records) {
        // A record 599 seconds old is still listed, one of 600 is not. No timer drops it: it goes
        // at the next rebuild after that age. Records from ensureMeta are created in the distant
        // past and so never appear this way.
        if (seen.contains(id) || !(now - record.created < freshWindow)) continue;
        auto session = live.find(SessionID(id));
        ChatItem item;
        item.id = id;
        item.title = record.title    ? *record.title
                     : record.prompt ? transcripts::Lines::firstLine(*record.prompt, 80)
                                     : "New thread";
        item.folder = record.folder;
        item.updated = record.created;
        if (session != live.end()) item.activity = session->second.activity;
        list.push_back(std::move(item));
    }
    // Newest first; the stable sort keeps threads with equal times in the order they were added,
    // so rows do not swap places between rebuilds.
    std::stable_sort(list.begin(), list.end(), [](const ChatItem& a, const ChatItem& b) { return a.updated > b.updated; });
    items.set(std::move(list));
}

std::vector<ChatItem> ChatStore::scopedItems() const {
    std::vector<ChatItem> list;
    for (const ChatItem* item : scopedItemRefs()) list.push_back(*item);
    return list;
}

// Returns pointers into the vector held by items, so a caller must not keep them across anything
// that may call rebuild or remove. scopedItems copies the same selection for callers that need to
// keep it.
std::vector<const ChatItem*> ChatStore::scopedItemRefs() const {
    // The leads are read once: the list may hold thousands of threads.
    std::set<std::string> leads;
    for (const auto& [project, thread] : ProjectLeads::shared()->threads()) leads.insert(thread);
    const std::optional<Project>& project = focused.get();
    std::vector<const ChatItem*> list;
    for (const ChatItem& item : items.get()) {
        if (leads.contains(item.id)) continue;
        // Without a focused project nothing is filtered by folder.
        if (project && !ProjectPatterns::holds(project->path, item.folder)) continue;
        list.push_back(&item);
    }
    return list;
}

std::optional<ChatItem> ChatStore::item(const std::string& id) const {
    for (const ChatItem& item : items.get())
        if (item.id == id) return item;
    return std::nullopt;
}

// Several projects may hold one folder; the longest path wins. With projects "/w" and "/w/app",
// the folder "/w/app/src" is held by both, and "/w/app" is chosen with 6 characters against 2. On
// equal length the earlier project stays.
std::optional<Project> ChatStore::project(const std::optional<std::string>& folder) const {
    if (!folder) return std::nullopt;
    const Project* best = nullptr;
    std::size_t bestLength = 0;
    for (const Project& candidate : projects.get()) {
        if (!ProjectPatterns::holds(candidate.path, folder)) continue;
        std::size_t length = base::graphemeCount(candidate.path);
        if (!best || length > bestLength) {
            best = &candidate;
            bestLength = length;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

// Starts from the new-thread form of the focused project and replaces it only when the tab's state
// decodes. No tab, a tab of another type, or a chat tab with unreadable state therefore all end at
// that form.
void ChatStore::focusedTabChanged(const std::optional<TabInfo>& tab) {
    const std::optional<Project>& project = focused.peek();
    ChatRoute next = ChatRoute::newThread(project ? std::optional(project->path) : std::nullopt);
    if (tab) {
        std::optional<Data> state = scope_->workspace()->state(tab->id);
        if (tab->type == chatTab) {
            if (auto chat = decodeTabState<ChatTabState>(state)) next = ChatRoute::thread(chat->thread);
        } else if (tab->type == newTab) {
            auto form = decodeTabState<NewTabState>(state);
            // An open form speaks for itself: without a folder of its own it stays without one,
            // rather than taking the focused project's.
            next = ChatRoute::newThread(form ? form->folder : std::nullopt);
        } else if (tab->type == sessionTab) {
            // The agent named in the tab's state is preferred; only when it is missing is the
            // thread looked up. A terminal running an agent this plug-in does not draw leaves the
            // route at the form.
            if (auto mirror = decodeTabState<SessionTabMirror>(state);
                mirror && drawn(mirror->agent ? mirror->agent : agent(mirror->thread)))
                next = ChatRoute::thread(mirror->thread);
        }
    }
    route.set(std::move(next));
    // Must follow the route change: chat may make a model and evict another, and it reads the
    // route to spare the shown one.
    if (std::optional<std::string> thread = route.peek().threadID()) chat(*thread)->pollIfNeeded();
}

void ChatStore::projectsChanged() {
    std::shared_ptr<ProjectsAccess> access = scope_->projects();
    std::vector<Project> shown;
    for (Project& project : access->shown())
        if (!project.isBase) shown.push_back(std::move(project));
    projects.set(std::move(shown));
    std::optional<Project> next;
    if (std::optional<std::string> path = access->focused()) {
        const std::vector<Project>& list = projects.peek();
        auto match = std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.path == *path; });
        // The focused path may be absent from the shown list, as base projects are left out above;
        // focus is then kept with a project made from the path alone.
        next = match != list.end() ? *match : Project{*path, false};
    }
    focused.set(std::move(next));
    // A counter rather than a flag: observers hear only of real changes, and a new number is
    // always one.
    titles.set(titles.peek() + 1);
}

void ChatStore::pageChanged() {
    std::string page = scope_->pages()->current();
    pageShown.set(page == PagesID::stage);
    currentPage.set(page);
    // The route is worked out again from the focused tab on every page change, so it does not
    // depend on which page was left.
    focusedTabChanged(scope_->workspace()->focusedTab());
    if (std::shared_ptr<Chat> shown = current()) shown->pollIfNeeded();
}

// Values are gathered in a copy and stored once, so observers never see a mix of old and new
// settings.
void ChatStore::applyCoreDefaults(const std::optional<std::string>& key) {
    auto text = [this](std::string_view setting) -> std::optional<std::string> {
        std::optional<SettingValue> value = scope_->coreSetting(std::string(setting));
        std::optional<std::string> string = value ? value->asString() : std::nullopt;
        // An empty text counts as not set.
        if (!string || string->empty()) return std::nullopt;
        return string;
    };
    ChatSettings next = settings_.peek();
    if (!key || *key == permissionModeSetting) next.permissionMode = text(permissionModeSetting).value_or("bypassPermissions");
    // A model or effort that is not set keeps its current value: with "opus" chosen, clearing the
    // core setting leaves "opus".
    if (!key || *key == modelSetting) next.model = text(modelSetting).value_or(next.model);
    if (!key || *key == effortSetting) next.effort = text(effortSetting).value_or(next.effort);
    // setSettings writes to storage even for equal values, so the comparison here avoids needless
    // writes.
    if (next != settings_.peek()) setSettings(std::move(next));
}

void ChatStore::updateTitle() { titles.set(titles.peek() + 1); }

void ChatStore::showProject(const std::string& path) {
    scope_->pages()->show(std::string(projectPageID), "project/" + path);
}

// The record and the live model learn the new folder before rebuild, which falls back on the
// record's folder when the host gives none.
void ChatStore::moved(const std::string& thread, const std::string& folder) {
    if (meta.peek().contains(thread)) {
        meta.update([&](std::map<std::string, ChatMeta>& records) { records.at(thread).folder = folder; });
        saveMeta();
    }
    if (auto model = chats.find(thread); model != chats.end()) model->second->moved(folder);
    rebuild();
}

void ChatStore::setMeta(const std::string& thread, const std::function<void(ChatMeta&)>& change) {
    // This check is also what lets at() below run without throwing.
    if (!meta.peek().contains(thread)) return;
    meta.mutate([&](std::map<std::string, ChatMeta>& records) { change(records.at(thread)); });
    saveMeta();
}

// Giving a thread a record has a wider effect: agent answers "claude" for every thread that has
// one, before it asks the host.
void ChatStore::ensureMeta(const std::string& thread, const std::string& folder,
                           const std::optional<ChatSettings>& settings) {
    if (meta.peek().contains(thread)) return;
    meta.mutate([&](std::map<std::string, ChatMeta>& records) {
        records.emplace(thread, ChatMeta{folder, std::nullopt, ChatMeta::distantPast, settings.value_or(settings_.peek()),
                                         std::nullopt, {}, std::nullopt, std::nullopt});
    });
    saveMeta();
}

void ChatStore::saveMeta() {
    // Trimming works on a copy, and the observed table is replaced only if something was dropped.
    // Memory and storage then hold the same records.
    std::map<std::string, ChatMeta> records = meta.peek();
    if (MetaTable::trim(records)) meta.set(records);
    scope_->storage()->set(MetaTable::write(records, unreadableMeta_), std::string(metaKey));
}

// An unknown agent, an empty optional, equals neither name and so is not drawn.
bool ChatStore::drawn(const std::optional<std::string>& agent) { return agent == "claude" || agent == "codex"; }

}  // namespace vexo::parley
