// The chat store's lead operations: a project's lead conversation, the project a lead request
// means, bringing that lead to the front, and the status of a lead thread.

#include "Chat/Chat.h"
#include "Lead/LeadStore.h"
#include "Sidebar/ChatRow.h"
#include "Store/ChatStore.h"

#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"
#include "Kit/Workspace.h"

namespace vexo::parley {

namespace {

constexpr std::string_view projectsPage = "projects.projects";

}  // namespace

// The lead store supplies the thread id first, and `ensureMeta` receives the project for that id
// before the chat is asked for.
std::shared_ptr<Chat> ChatStore::leadChat(const std::string& project) {
    const std::string id = leads->claim(project);
    ensureMeta(id, project, std::nullopt);
    return chat(id);
}

// A focused project wins over any thread. Otherwise the focused thread is used, then the stage
// thread, and its folder is traced to the project that holds it.
std::optional<std::string> ChatStore::leadProject() const {
    if (const std::optional<Project>& project = focused.peek()) return project->path;
    std::shared_ptr<WorkspaceAccess> workspace = scope_->workspace();
    std::optional<std::string> thread = workspace->focusedThread();
    if (!thread) thread = workspace->stageThread();
    if (!thread) return std::nullopt;
    std::optional<std::string> folder;
    // The stored record is consulted both for a thread that is not listed and for a listed one
    // without a folder.
    if (std::optional<ChatItem> listed = item(*thread); listed && listed->folder) folder = listed->folder;
    else if (auto record = meta.peek().find(*thread); record != meta.peek().end()) folder = record->second.folder;
    if (!folder) return std::nullopt;
    std::optional<Project> holder = scope_->projects()->project(folder);
    // A folder held only by a base project counts as having no project, so `talkToLead` shows the
    // projects page for it.
    if (!holder || holder->isBase) return std::nullopt;
    return holder->path;
}

void ChatStore::talkToLead() {
    if (std::optional<std::string> project = leadProject()) leads->focus(*project);
    else scope_->pages()->show(std::string(projectsPage));
}

// The checks run from most to least urgent, and the first match decides the text: a thread that
// waits for the user says so even if its session reports that it is working.
LeadStatus ChatStore::leadStatus(const std::optional<std::string>& thread) const {
    using State = SessionActivity::State;
    if (!thread) return {"Not started", std::nullopt};
    if (isWaiting(*thread)) return {"Waiting for you", SessionActivity::blocked("startup")};
    const std::optional<ChatItem> listed = item(*thread);
    std::optional<SessionActivity> activity;
    const std::map<SessionID, SessionInfo>& live = sessions.get();
    // A live session takes precedence over the list; the listed activity is read only when there
    // is no session for the thread.
    if (auto session = live.find(SessionID(*thread)); session != live.end()) activity = session->second.activity;
    else if (listed) activity = listed->activity;
    if (activity && activity->state() == State::blocked) return {"Waiting for you", activity};
    if (activity && activity->state() == State::working) return {"Working", activity};
    // Without a list item there is no time to report, so only an idle session reads as "Ready"; an
    // ended one or none at all reads as "Not started".
    if (!listed) return {activity && activity->state() == State::idle ? "Ready" : "Not started", activity};
    const std::string age = ChatRow::age(listed->updated);
    // The general form below would turn this age into "Replied now ago".
    if (age == "now") return {"Replied just now", activity};
    return {"Replied " + age + " ago", activity};
}

}  // namespace vexo::parley
