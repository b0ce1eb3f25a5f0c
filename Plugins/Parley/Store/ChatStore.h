#pragma once

// The chat plug-in's one store: the thread list merged from the host's published threads, its
// sessions and the records this plug-in keeps ("meta"); the shown and focused projects; the host's
// page and focused tab, and from them the route; and the default settings of new threads, kept in
// step with the application's core settings and stored under "settings". Every observed field tells
// its observers only of real changes.
//
// The store also owns the live thread models (at most 12 by last use, never the shown or a busy
// one) and runs the operations on single threads: opening, starting, renaming, deleting, stored
// records, and swapping a thread tab with its terminal.
//
// It owns the projects' lead store (`leads`) and reaches the lead threads through it: a project's
// lead conversation, the project a lead request means, bringing that lead to the front, and the
// short status of a lead thread.
//
// Main thread only. Host observers hold the store weakly and end with the plug-in's scope.

#include "Lead/LeadStatus.h"
#include "Store/ChatItem.h"
#include "Store/ChatMeta.h"
#include "Store/ChatRoute.h"
#include "Store/ChatSettings.h"

#include "Kit/Projects.h"
#include "Kit/Sessions.h"
#include "Kit/TabInfo.h"

#include "Base/Json.h"

#include "Runtime/Observable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {
class PluginScope;
struct TabInfo;
}  // namespace vexo

namespace vexo::parley {

class Chat;
class LeadStore;

class ChatStore : public std::enable_shared_from_this<ChatStore> {
    struct Key {};

public:
    static constexpr std::string_view chatTab = "chat.chat";
    static constexpr std::string_view newTab = "chat.new";
    // The host's terminal tab of an agent session.
    static constexpr std::string_view sessionTab = "vexo.session";
    static constexpr std::string_view projectPageID = "projects.project";
    // A thread the plug-in started stays listed this long before the host publishes it.
    static constexpr std::chrono::seconds freshWindow{600};
    // Live models kept beyond the shown and the busy ones.
    static constexpr std::size_t liveLimit = 12;

    // Makes and starts the store: stored values read, host observers registered, projects, the
    // thread list and the route made current.
    static std::shared_ptr<ChatStore> make(std::shared_ptr<PluginScope> scope);
    ChatStore(Key, std::shared_ptr<PluginScope> scope);

    rt::Observable<ChatRoute> route;
    rt::Observable<std::vector<ChatItem>> items;
    rt::Observable<std::vector<Project>> projects;
    rt::Observable<std::optional<Project>> focused;
    rt::Observable<std::map<SessionID, SessionInfo>> sessions;
    rt::Observable<bool> pageShown;
    rt::Observable<std::optional<std::string>> currentPage;
    rt::Observable<std::string> filter;
    rt::Observable<bool> showsSearch;
    rt::Observable<bool> showsWaitingOnly;
    rt::Observable<std::map<std::string, ChatMeta>> meta;
    rt::Observable<std::optional<ChatItem>> renaming;
    rt::Observable<std::optional<ChatItem>> deleting;
    rt::Observable<std::optional<std::string>> notice;
    rt::Observable<std::int64_t> focusComposer;
    rt::Observable<std::optional<std::string>> newThreadFolder;
    rt::Observable<std::int64_t> titles;

    // The projects' leads, made with the store.
    const std::shared_ptr<LeadStore> leads;

    // The live models by thread id, and their ids by last use, oldest first.
    std::map<std::string, std::shared_ptr<Chat>> chats;
    std::vector<std::string> recent;

    const std::shared_ptr<PluginScope>& scope() const { return scope_; }

    const ChatSettings& settings() const { return settings_.get(); }
    rt::Observable<ChatSettings>& observableSettings() { return settings_; }
    // Stores the settings under "settings", also when they are unchanged; tells observers of a change.
    void setSettings(ChatSettings settings);

    void rebuild();
    void moved(const std::string& thread, const std::string& folder);
    void projectsChanged();
    void pageChanged();
    // Copies the core settings "vexo.chat.permissionMode", "vexo.chat.model" and "vexo.chat.effort"
    // (all three for no key, else the one of `key`) into the settings.
    void applyCoreDefaults(const std::optional<std::string>& key);
    void updateTitle();
    void showProject(const std::string& path);
    void focusedTabChanged(const std::optional<TabInfo>& tab);
    // Changes the thread's record in place and saves, also when nothing changed; nothing without
    // a record.
    void setMeta(const std::string& thread, const std::function<void(ChatMeta&)>& change);
    // Adds a record for a thread found rather than started here (created in the distant past),
    // with the given settings or the defaults; nothing when it has one.
    void ensureMeta(const std::string& thread, const std::string& folder, const std::optional<ChatSettings>& settings);
    // Writes "meta", keeping the newest 400 records and every stored record that did not decode.
    void saveMeta();

    // The thread's live model, made on first use; the least recently used model beyond the limit
    // that is neither shown nor busy is stopped (its agent keeps running).
    std::shared_ptr<Chat> chat(const std::string& id);
    // The live model of the shown thread; never makes one.
    std::shared_ptr<Chat> current() const;
    // Shows a thread, or the new-thread form for a folder, on the stage page.
    void open(const ChatRoute& route, ThreadPlacement placement = ThreadPlacement::automatic);
    std::optional<std::string> folder(const std::string& id) const;
    std::optional<std::string> title(const std::string& id) const;
    std::optional<std::string> agent(const std::string& id) const;
    // Whether the thread's live model waits on a prompt.
    bool isWaiting(const std::string& id) const;
    // The new-thread form for the folder, else for the focused project.
    void newChat(const std::optional<std::string>& folder);
    // A new dated folder for a thread without project, made with its parents.
    std::string newChatFolder();
    // Starts a Claude Code thread in the folder (else a new dated one) with the message; the thread
    // is listed and shown at once, and a focused new-thread tab gives way to it.
    void start(const std::string& text, const std::optional<std::string>& folder,
               const std::vector<std::string>& attachments);
    // Stops every live model and lets them go.
    void stopAll();
    void showTerminal(const std::string& id);
    // Swaps the focused thread tab in place with the host's terminal tab of the same thread.
    void toggleTerminal();
    bool canToggleTerminal() const;
    static void copy(const std::string& text);
    // Names the thread: its stored title, a title record at the end of its transcript and its
    // host session's title.
    void rename(const std::string& id, const std::string& title);
    // Stops the thread's session, moves its transcript and side folder to the Trash, forgets it and
    // tells the other plug-ins.
    void remove(const std::string& id);

    // The thread list less lead threads, within the focused project.
    std::vector<ChatItem> scopedItems() const;
    // The same items in place in `items`, valid until the list next changes: for views that read
    // the whole list on every change and keep only a few of its items.
    std::vector<const ChatItem*> scopedItemRefs() const;
    std::optional<ChatItem> item(const std::string& id) const;
    // The deepest shown project that holds the folder.
    std::optional<Project> project(const std::optional<std::string>& folder) const;
    // Whether this plug-in draws the agent's threads: "claude" and "codex".
    static bool drawn(const std::optional<std::string>& agent);

    // Lead threads (Lead/LeadAccess.cpp).
    // The model of the project's lead thread: claimed when the project has none, and given a record
    // in the project folder with the default settings when it has none.
    std::shared_ptr<Chat> leadChat(const std::string& project);
    // The project a lead request means now: the focused project, else the project holding the
    // folder of the focused or stage thread (never the base of a folder pattern).
    std::optional<std::string> leadProject() const;
    // Brings that project's lead to the front, or shows the projects page when there is none.
    void talkToLead();
    // What the lead views say of a lead thread (nothing: not started).
    LeadStatus leadStatus(const std::optional<std::string>& thread) const;

private:
    void startObserving();
    void setSessions(const std::vector<SessionInfo>& list);
    void loadMeta();

    std::shared_ptr<PluginScope> scope_;
    rt::Observable<ChatSettings> settings_;
    // Stored records that did not decode, written back as they were.
    std::vector<base::JsonMember> unreadableMeta_;
};

}  // namespace vexo::parley
