// The lead store: loading, the one-time import of the legacy file, claiming, resetting and focusing
// leads, and the lead instructions.

#include "Lead/LeadStore.h"

#include "Kit/Coding.h"
#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectSections.h"
#include "Kit/Projects.h"
#include "Kit/Sessions.h"

#include "Base/FileIO.h"

#include <filesystem>

namespace vexo::parley {

namespace {

using LeadMap = std::map<std::string, std::string>;

// Keeps one map from project folder to lead thread id and holds storage and the published leads in
// step with it. `claim`, `reset` and the import each change `threads` first and then call `save`,
// which reads the map back from it. Lookups walk the same map in either direction, and
// `instructions` rests on the reverse one. `focus` leaves the map alone: it sets the project first
// and raises the tick a turn later, so a listener to the tick can read whose lead was meant.
constexpr std::string_view projectPage = "projects.project";

// A map of text to text from JSON bytes; nothing for anything else.
std::optional<LeadMap> decodeLeadMap(std::span<const std::uint8_t> bytes) {
    // Decoding reports bad input by throwing. Turning that into an empty result keeps a malformed
    // legacy file from breaking the store's construction.
    try {
        return decodeJSON<LeadMap>(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// `make_shared` needs a public constructor, and the private `Key` keeps others from calling it.
// Shared ownership is also what `weak_from_this` in `focus` depends on.
std::shared_ptr<LeadStore> LeadStore::make(std::shared_ptr<PluginScope> scope) {
    return std::make_shared<LeadStore>(Key{}, std::move(scope));
}

LeadStore::LeadStore(Key, std::shared_ptr<PluginScope> scope) : scope_(std::move(scope)) {
    const std::string key(storageKey);
    // An absent value and one that does not decode both end as an empty map here, so the raw
    // stored value has to be checked separately.
    threads.set(scope_->storage()->value<LeadMap>(key).value_or(LeadMap()));
    // Only an absent key imports: a stored value that does not decode is the user's, not missing.
    if (!scope_->host()->storedValue(scope_->pluginID(), key)) importOrchestrators();
    // Needed even without an import, because leads read from storage have not passed through
    // `save`.
    ProjectLeads::shared()->publish(threads.peek());
}

// The file is JSON within JSON: a text map whose "threads" member is itself the JSON text of the
// leads, as in {"threads": "{\"/work/app\": \"t1\"}"}. Every early return leaves the storage key
// unwritten, so the next start tries again.
void LeadStore::importOrchestrators() {
    std::optional<URL> folder = scope_->dataFolder();
    if (!folder) return;
    std::filesystem::path data(folder->filePath());
    // For "/data/parley/" the file name is empty, and this step gives "/data/parley", whose parent
    // "/data" is where the file is looked for. Without it the search would stay inside the
    // plug-in's own folder.
    if (!data.has_filename()) data = data.parent_path();  // a trailing slash
    std::vector<std::uint8_t> bytes;
    try {
        bytes = base::readFile(data.parent_path() / legacyFile);
    } catch (const std::exception&) {
        return;  // no legacy file: tried again at the next start
    }
    std::optional<LeadMap> legacy = decodeLeadMap(bytes);
    if (!legacy || legacy->empty()) return;
    auto member = legacy->find("threads");
    if (member == legacy->end()) return;
    const std::string& text = member->second;
    std::optional<LeadMap> imported =
        decodeLeadMap(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!imported || imported->empty()) return;
    // Counted before the map is moved away.
    const std::size_t count = imported->size();
    threads.set(std::move(*imported));
    save();
    scope_->log("lead.imported", std::to_string(count));
}

void LeadStore::save() {
    scope_->storage()->set(threads.peek(), std::string(storageKey));
    ProjectLeads::shared()->publish(threads.peek());
}

std::optional<std::string> LeadStore::thread(const std::string& project) const {
    const LeadMap& map = threads.get();
    auto found = map.find(project);
    return found == map.end() ? std::nullopt : std::optional(found->second);
}

// Walks the whole map in key order, so a thread leading both "/a" and "/b" gives "/a".
std::optional<std::string> LeadStore::project(const std::string& thread) const {
    for (const auto& [project, lead] : threads.get())
        if (lead == thread) return project;
    return std::nullopt;
}

// Calling it again returns the same id until a reset. A new id is stored and published before the
// caller gets it.
std::string LeadStore::claim(const std::string& project) {
    if (std::optional<std::string> existing = thread(project)) return *existing;
    std::string id = SessionID::newThread().rawValue;
    threads.update([&](LeadMap& map) { map[project] = id; });
    save();
    scope_->log("lead.new", project + " " + id);
    return id;
}

// A project without a lead leaves the map as it is, but the save and the log entry still happen.
void LeadStore::reset(const std::string& project) {
    threads.update([&](LeadMap& map) { map.erase(project); });
    save();
    scope_->log("lead.reset", project);
}

void LeadStore::focus(const std::string& project) {
    std::shared_ptr<ProjectsAccess> projects = scope_->projects();
    if (projects->focused() != project) projects->focus(project);
    focusProject.set(project);
    scope_->pages()->show(std::string(projectPage), "project/" + project);
    // After the page has been asked to show, so the composer it brings is there to take the focus.
    MainThread::loop().post([weak = weak_from_this()] {
        // A counter, not a flag, so focusing the same project twice still changes the value, say
        // from 4 to 5. The weak pointer keeps a waiting turn from prolonging the store's life.
        if (auto self = weak.lock()) self->focusTick.set(self->focusTick.peek() + 1);
    });
}

std::optional<std::string> LeadStore::instructions(const std::string& thread) const {
    std::optional<std::string> led = project(thread);
    if (!led) return std::nullopt;
    return projectInstructions(*led);
}

std::string LeadStore::projectInstructions(std::string_view project) {
    return "You are the lead for the project " + lastPathComponent(project) + " (" + std::string(project) +
           "): one long-running conversation the user comes back to whenever they want to know what's going on in "
           "the project or get something moving. They talk to you from the project's page, where only your last few "
           "replies show, so keep replies short: a few plain lines, no headings or tables.\n\n"
           "Your job is to know and steer the project's other threads, not to do the work yourself. Use the app's "
           "MCP tools: list_threads for the project's threads and what each is doing, read_thread for one's recent "
           "messages, send_to_thread to message one (it resumes a stopped Claude Code thread), spawn_session with "
           "split false and cwd set to start a thread for a piece of work, and show_thread to open one in the "
           "window. Look before you answer: read the threads rather than guessing from titles. Start work in a new "
           "thread rather than doing it here, unless it's a quick look at a file or a command's output. When you "
           "start or message a thread, name it in your reply.";
}

}  // namespace vexo::parley
