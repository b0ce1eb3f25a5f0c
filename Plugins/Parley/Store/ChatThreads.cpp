// The store's operations on single threads: live models and their eviction, opening, the folder,
// title and agent of a thread, starting one, stopping every model, renaming and deleting.

#include "Store/ChatStore.h"

#include "Chat/Chat.h"
#include "Store/TabStates.h"

#include "Transcripts/Locate.h"
#include "Transcripts/TitleRecord.h"

#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectSections.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

#include "Base/Dates.h"
#include "Base/FileIO.h"
#include "Base/TextShaping.h"
#include "Base/Trash.h"
#include "Base/UserFolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vexo::parley {

namespace {

// Runs a thread's life from its first message to its deletion. chat hands out the live model and
// keeps chats and recent in step: an id is moved to the end of recent on use, and idle models are
// evicted from the front. Folder, title and agent are each looked up through several sources,
// since a thread may be known only to its model, its record, the list or the host. start, rename
// and remove change the record first or capture what they need from it, then bring the transcript,
// the host and the list in line.
constexpr std::string_view projectlessFolderSetting = "vexo.chat.projectlessFolder";

// Called before each push_back of a known id, which keeps an id in the list at most once. An id
// that is not there changes nothing.
void forgetRecent(std::vector<std::string>& recent, const std::string& id) {
    recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
}

// "yyyy-MM-dd-HHmmss" in local time.
std::string datedFolderName(Date now) {
    std::string name = base::formatLocalDateTime(now);  // "2026-12-14T09:40:32"
    // "2026-12-14T09:40:32" becomes "2026-12-14-09:40:32" here and "2026-12-14-094032" once the
    // colons are gone, so names sort by time.
    std::replace(name.begin(), name.end(), 'T', '-');
    name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
    return name;
}

}  // namespace

// Returns the existing model after marking it as last used, or makes one and then trims the live
// models to the limit. Only making a model can evict another.
std::shared_ptr<Chat> ChatStore::chat(const std::string& id) {
    if (auto found = chats.find(id); found != chats.end()) {
        forgetRecent(recent, id);
        recent.push_back(id);
        return found->second;
    }
    // The folder comes from the record, else the list, else the host's session. A listed thread
    // without a folder still falls through to its session.
    std::optional<std::string> where;
    if (auto record = meta.peek().find(id); record != meta.peek().end()) {
        where = record->second.folder;
    } else if (auto listed = item(id); listed && listed->folder) {
        where = listed->folder;
    } else if (auto session = sessions.peek().find(SessionID(id)); session != sessions.peek().end()) {
        where = session->second.folder;
    }
    std::shared_ptr<Chat> model = Chat::make(id, where, agent(id), shared_from_this());
    chats[id] = model;
    recent.push_back(id);

    const std::optional<std::string> shown = route.peek().threadID();
    // With 12 models live, a new one makes 13 and the search starts at the least recently used. If
    // that one is shown and the next is idle, the next one goes.
    while (recent.size() > liveLimit) {
        auto evicted = std::find_if(recent.begin(), recent.end(), [&](const std::string& candidate) {
            if (candidate == shown) return false;
            auto live = chats.find(candidate);
            // An id left in recent without a live model may go too; it is just dropped from the
            // list.
            return live == chats.end() || !live->second->isBusy();
        });
        // Every candidate is shown or busy, so the limit is exceeded for now; the next model made
        // tries again.
        if (evicted == recent.end()) break;
        // A copy, because forgetRecent shifts the elements of recent and would otherwise compare
        // against a string that changes under it.
        std::string gone = *evicted;
        forgetRecent(recent, gone);
        if (auto live = chats.find(gone); live != chats.end()) {
            // The model leaves the table before it is stopped, so code that stop calls back into
            // no longer finds it, and this pointer keeps it alive until stop returns.
            std::shared_ptr<Chat> stopping = std::move(live->second);
            chats.erase(live);
            stopping->stop();
        }
    }
    return model;
}

std::shared_ptr<Chat> ChatStore::current() const {
    std::optional<std::string> thread = route.peek().threadID();
    if (!thread) return nullptr;
    auto found = chats.find(*thread);
    return found == chats.end() ? nullptr : found->second;
}

// Asks the workspace to show the target and does not set the route itself; the route follows from
// the focused tab in focusedTabChanged.
void ChatStore::open(const ChatRoute& target, ThreadPlacement placement) {
    scope_->log("chat.open", target.string());
    if (std::optional<std::string> thread = target.threadID()) {
        // Made first, so that folder and title below can ask the live model.
        chat(*thread);
        scope_->workspace()->openThread(*thread, folder(*thread), title(*thread), placement);
    } else {
        // A route without a thread id must hold New; std::get throws for anything else.
        std::optional<std::string> form = std::get<ChatRoute::New>(target.value).folder;
        const std::optional<Project>& project = focused.peek();
        // The focused project is the form's default already, so only a different folder is passed
        // on.
        if (form && project && *form == project->path) form.reset();
        newThreadFolder.set(std::move(form));
        scope_->workspace()->newWorkspace();
        // Counting up makes each request a change, so the composer is focused again even if it was
        // asked for before.
        focusComposer.set(focusComposer.peek() + 1);
    }
    std::shared_ptr<PagesAccess> pages = scope_->pages();
    if (pages->current() != PagesID::stage) pages->show(std::string(PagesID::stage));
}

// The live model is asked first, then the record, then the list. A model that has no folder yet
// does not end the search.
std::optional<std::string> ChatStore::folder(const std::string& id) const {
    if (auto live = chats.find(id); live != chats.end() && live->second->folder.peek()) return live->second->folder.peek();
    if (auto record = meta.peek().find(id); record != meta.peek().end()) return record->second.folder;
    if (auto listed = item(id)) return listed->folder;
    return std::nullopt;
}

// Lead threads have one fixed title, whatever their model or record says. Otherwise the model's
// own title wins over the listed one, which can date from the last rebuild.
std::optional<std::string> ChatStore::title(const std::string& id) const {
    if (ProjectLeads::shared()->isLead(id)) return "Lead";
    if (auto live = chats.find(id); live != chats.end()) {
        if (std::optional<std::string> own = live->second->title()) return own;
    }
    if (auto listed = item(id)) return listed->title;
    return std::nullopt;
}

// A record settles the answer without asking the host. A session that names no agent is passed
// over in favour of the published threads, and an id found nowhere gives nothing.
std::optional<std::string> ChatStore::agent(const std::string& id) const {
    if (meta.peek().contains(id)) return "claude";
    if (auto session = sessions.peek().find(SessionID(id)); session != sessions.peek().end() && session->second.agent)
        return session->second.agent;
    for (const ThreadSummary& thread : scope_->threads()->all())
        if (thread.id == id) return thread.agent;
    return std::nullopt;
}

bool ChatStore::isWaiting(const std::string& id) const {
    auto live = chats.find(id);
    return live != chats.end() && live->second->waiting.get().has_value();
}

void ChatStore::newChat(const std::optional<std::string>& where) {
    const std::optional<Project>& project = focused.peek();
    open(ChatRoute::newThread(where ? where : project ? std::optional(project->path) : std::nullopt));
}

std::string ChatStore::newChatFolder() {
    std::filesystem::path base = base::homeFolder() / "VEXO" / "Chats";
    std::optional<SettingValue> setting = scope_->coreSetting(std::string(projectlessFolderSetting));
    // An unset or empty setting keeps the default folder; a path starting with a tilde is
    // expanded.
    if (std::optional<std::string> text = setting ? setting->asString() : std::nullopt; text && !text->empty())
        base = base::expandingTilde(*text);
    std::filesystem::path made = base / datedFolderName(MainThread::loop().clock().wallNow());
    std::error_code ignored;
    std::filesystem::create_directories(made, ignored);
    return made.string();
}

// The record is written first because the later steps rely on it: rebuild lists the thread from it
// before the host publishes it, and chat takes the folder and the agent from it.
void ChatStore::start(const std::string& text, const std::optional<std::string>& where,
                      const std::vector<std::string>& attachments) {
    std::string folder = where ? *where : newChatFolder();
    std::string id = SessionID::newThread().rawValue;
    Date now = MainThread::loop().clock().wallNow();
    meta.mutate([&](std::map<std::string, ChatMeta>& records) {
        // The thread gets its own copy of the default settings, so later changes to the defaults
        // leave this record alone.
        records[id] = ChatMeta{folder, std::nullopt, now, settings_.peek(), std::nullopt, attachments, text, std::nullopt};
    });
    saveMeta();
    rebuild();
    std::shared_ptr<Chat> model = chat(id);
    std::optional<UUID> form;
    // Noted before open, which moves the focus to the thread's tab; the form is closed only after
    // that.
    if (std::optional<TabInfo> tab = scope_->workspace()->focusedTab(); tab && tab->type == newTab) form = tab->id;
    open(ChatRoute::thread(id));
    if (form) scope_->workspace()->closeTab(*form);
    model->send(text, attachments);
}

void ChatStore::stopAll() {
    // The table is emptied before any model is stopped, so a stop that reaches back into the store
    // cannot disturb this loop. The clear below is needed because a moved-from map has no
    // guaranteed content.
    std::map<std::string, std::shared_ptr<Chat>> live = std::move(chats);
    chats.clear();
    for (const auto& [id, model] : live) model->stop();
}


void ChatStore::rename(const std::string& id, const std::string& requested) {
    std::string trimmed(base::text::trimmed(requested));
    // A name of nothing but white space leaves the old one in place.
    if (trimmed.empty()) return;
    std::optional<std::string> where;
    if (auto live = chats.find(id); live != chats.end()) where = live->second->folder.peek();
    if (!where) {
        if (auto listed = item(id)) where = listed->folder;
    }
    if (!where) {
        if (auto record = meta.peek().find(id); record != meta.peek().end()) where = record->second.folder;
    }
    if (meta.peek().contains(id)) {
        meta.mutate([&](std::map<std::string, ChatMeta>& records) { records.at(id).title = trimmed; });
        saveMeta();
    }
    // Only a plain id names a transcript.
    std::optional<std::filesystem::path> transcript = transcripts::Locate::claude(id, where, true);
    // Without a transcript the name can live only in the record, if there is one; list and titles
    // are refreshed and the rest is skipped.
    if (!transcript) {
        rebuild();
        titles.set(titles.peek() + 1);
        return;
    }
    try {
        // At the very end, after whatever the agent has written, whole or not at all.
        transcripts::appendTitleRecord(*transcript, trimmed, id);
    } catch (const base::FileError& error) {
        scope_->log("chat.rename", id + ": " + error.what());
        return;
    }
    // Reached only after the transcript has taken the name.
    scope_->sessions()->setTitle(trimmed, SessionID(id));
    rebuild();
    titles.set(titles.peek() + 1);
}

void ChatStore::remove(const std::string& id) {
    // Looked up before anything is torn down, as the model, the list and the record are all
    // sources for it and all lose the thread below.
    std::optional<std::string> where;
    if (auto live = chats.find(id); live != chats.end()) where = live->second->folder.peek();
    if (!where) {
        if (auto listed = item(id)) where = listed->folder;
    }
    if (!where) {
        if (auto record = meta.peek().find(id); record != meta.peek().end()) where = record->second.folder;
    }
    // Comes before the move, since a running agent writes to the transcript.
    scope_->sessions()->stop(SessionID(id));
    // Only a plain id names a transcript, so nothing else is moved.
    if (std::optional<std::filesystem::path> transcript = transcripts::Locate::claude(id, where, true)) {
        Date now = MainThread::loop().clock().wallNow();
        // The side folder is named like the transcript without its extension: "/p/abc.jsonl" goes
        // with "/p/abc".
        std::filesystem::path side = transcript->parent_path() / transcript->stem();
        try {
            // A failed move does not stop the deletion; the thread is still forgotten here and
            // announced as deleted.
            base::moveToTrash(*transcript, now);
        } catch (const base::FileError&) {
        }
        std::error_code missing;
        // symlink_status looks at the entry itself, so a link is found even when its target is
        // gone, and a missing entry sets the error code instead of throwing.
        if (std::filesystem::exists(std::filesystem::symlink_status(side, missing))) {
            try {
                base::moveToTrash(side, now);
            } catch (const base::FileError&) {
            }
        }
    }
    if (auto live = chats.find(id); live != chats.end()) {
        std::shared_ptr<Chat> stopping = std::move(live->second);
        chats.erase(live);
        stopping->stop();
    }
    forgetRecent(recent, id);
    if (meta.peek().contains(id)) meta.mutate([&](std::map<std::string, ChatMeta>& records) { records.erase(id); });
    saveMeta();
    scope_->announceThreadsDeleted({id});
    // The row is taken out directly, because rebuild would list the thread again for as long as
    // the host still publishes it.
    std::vector<ChatItem> list = items.peek();
    std::erase_if(list, [&](const ChatItem& entry) { return entry.id == id; });
    items.set(std::move(list));
    // Last, when model, record and row are gone, so the stage does not keep showing a deleted
    // thread.
    if (route.peek().threadID() == id) open(ChatRoute::newThread());
}

}  // namespace vexo::parley
