// The Copilot session store: scanning sessions, listing, relevance, titles, deleting, and cached
// summaries.

#include "CopilotStore.h"

#include "Instructions.h"
#include "SessionLock.h"
#include "Workspace.h"

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/Trash.h"
#include "Base/UserFolders.h"
#include "Base/Uuid.h"
#include "Kit/URL.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <system_error>

namespace vexo::wingman {
namespace {

// Turns the Copilot CLI's session folders into agent threads. rows() gives the cached result of
// scan(), and list() joins each row with its stored title and the summary of its events file. Both
// caches sit behind lock_: the rows are dropped by invalidate(), which relevant() and remove()
// call, while a summary is checked against the file's size and time at each use. The mutex is not
// recursive, so code holding lock_ must not call rows(), summary() or invalidate().
constexpr auto sessionWindow = std::chrono::seconds(1'814'400);  // 21 days
// Applied after sorting, so the newest 300 stay. list() cannot reach past this or the window,
// whatever its arguments ask.
constexpr std::size_t sessionLimit = 300;

struct EventsFileFacts {
    std::uint64_t size = 0;
    Date modified;  // the distant past when unknown
};

std::optional<EventsFileFacts> eventsFileFacts(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    auto sinceEpoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return EventsFileFacts{static_cast<std::uint64_t>(info.st_size),
                           Date(std::chrono::duration_cast<Date::duration>(sinceEpoch))};
}

std::filesystem::path defaultCopilotHome() {
    if (const char* dir = std::getenv("COPILOT_HOME"); dir && dir[0] != '\0') return dir;
    return base::homeFolder() / ".copilot";
}

}  // namespace

CopilotStore::CopilotStore(std::optional<std::filesystem::path> home, std::optional<std::filesystem::path> support)
    : home_(home ? std::move(*home) : defaultCopilotHome()),
      support_(support ? std::move(*support) : base::dataHome() / "VEXO" / "Copilot") {}

std::optional<std::filesystem::path> CopilotStore::events(std::string_view id) const {
    // An id such as "../x" ends here, before it can become part of a path.
    if (!base::Uuid::fromString(id)) return std::nullopt;
    return state() / id / "events.jsonl";
}

std::filesystem::path CopilotStore::real(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved;
}

std::vector<CopilotStore::Row> CopilotStore::scan(Date since, std::size_t limit) const {
    std::vector<Row> rows;
    std::error_code error;
    std::filesystem::directory_iterator listing(state(), error);
    // A missing folder gives no rows; a failure midway ends the loop and keeps the rows found so
    // far.
    for (std::filesystem::directory_iterator end; !error && listing != end; listing.increment(error)) {
        std::string name = listing->path().filename().string();
        if (!base::Uuid::fromString(name)) continue;
        std::filesystem::path folder = state() / name;
        std::optional<EventsFileFacts> facts = eventsFileFacts(folder / "events.jsonl");
        if (!facts || facts->modified < since) continue;
        rows.push_back({.id = name,
                        .events = folder / "events.jsonl",
                        .mtime = facts->modified,
                        .title = Workspace::read(folder / "workspace.yaml").name,
                        .pid = wingman::holder(folder)});
    }
    // Sorting must come before the cut, or resize would drop sessions by folder order instead of
    // the oldest ones.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.mtime > b.mtime; });
    if (rows.size() > limit) rows.resize(limit);
    return rows;
}

std::vector<CopilotStore::Row> CopilotStore::rows() {
    {
        std::lock_guard hold(lock_);
        if (cachedRows_) return *cachedRows_;
    }
    // Scanned with the lock free, so other callers are not held up by the disk. Two callers that
    // find the cache empty may both scan, and the later result is kept.
    std::vector<Row> fresh = scan(std::chrono::system_clock::now() - sessionWindow, sessionLimit);
    std::lock_guard hold(lock_);
    cachedRows_ = std::move(fresh);
    return *cachedRows_;
}

void CopilotStore::invalidate() {
    std::lock_guard hold(lock_);
    cachedRows_.reset();
}

std::vector<AgentThread> CopilotStore::list(Date since, std::int64_t limit) {
    std::map<std::string, std::string> storedTitles = titles();
    std::vector<AgentThread> threads;
    std::int64_t places = std::max<std::int64_t>(limit, 0);
    for (const Row& row : rows()) {
        if (places == 0) break;
        if (row.mtime < since) continue;
        // The place is taken before the headless check: with a limit of 2 and the rows headless,
        // A, B, the result is A alone.
        --places;
        Summary about = summary(row.events);
        if (about.headless) continue;
        AgentThread thread;
        thread.id = SessionID(row.id);
        // A title given through rename() wins over the workspace's name; with neither, the
        // thread's title is left unset here.
        if (auto title = storedTitles.find(row.id); title != storedTitles.end()) thread.title = listedThreadTitle(title->second);
        else if (row.title) thread.title = listedThreadTitle(*row.title);
        thread.folder = about.cwd;
        // The earlier of the two times counts: a log changed at 12:00 whose turn is dated 11:40
        // shows 11:40, so later writes to the log do not make the thread look newer.
        thread.updated = about.turn ? std::min(row.mtime, *about.turn) : row.mtime;
        thread.firstPrompt = about.firstPrompt;
        thread.lastPrompt = about.lastPrompt;
        thread.transcript = URL::fileURL(row.events.string());
        if (row.pid)
            thread.running = AgentThread::Running{
                *row.pid, about.busy ? SessionActivity::working() : SessionActivity::idle()};
        threads.push_back(std::move(thread));
    }
    return threads;
}

bool CopilotStore::relevant(const std::vector<std::string>& paths) {
    // Both spellings of the folder are tried, as a path may come with its links resolved or not.
    // The closing slash keeps a sibling such as session-state-old from matching.
    std::string resolved = real(state()).string() + "/";
    std::string plain = state().string() + "/";
    for (const std::string& path : paths) {
        if (path.starts_with(resolved) || path.starts_with(plain)) {
            invalidate();
            return true;
        }
    }
    return false;
}

// Takes no lock, because rename() calls it while holding lock_.
std::map<std::string, std::string> CopilotStore::titles() const {
    std::map<std::string, std::string> result;
    try {
        base::Json json = base::parseJson(base::readTextFile(support_ / "titles.json"));
        const base::JsonObject* object = json.asObject();
        if (!object) return result;
        for (const base::JsonMember& member : *object) {
            const std::string* title = member.value.asString();
            if (!title) return {};  // not an object of texts: no stored titles
            result[member.key] = *title;
        }
    } catch (const std::exception&) {
        // A missing or malformed titles file counts as empty.
    }
    return result;
}

void CopilotStore::rename(std::string_view id, const std::string& title) {
    // One hold covers reading, changing and writing, so two renames through this store cannot lose
    // each other's title. The row cache can stay, since list() reads the titles afresh.
    std::lock_guard hold(lock_);
    std::map<std::string, std::string> all = titles();
    all[std::string(id)] = title;
    base::JsonObject object;
    for (auto& [key, value] : all) object.push_back({key, base::Json(value)});
    std::error_code error;
    std::filesystem::create_directories(support_, error);
    try {
        std::optional<std::string> text = base::writeJson(base::Json(std::move(object)));
        if (text) base::writeFileAtomically(support_ / "titles.json", *text);
    } catch (const std::exception&) {
        // The old titles file stays; the new title is lost.
    }
}

void CopilotStore::remove(std::string_view id) {
    // Without this check an empty id would name the whole session-state folder and, further down,
    // the instructions of every session.
    if (!base::Uuid::fromString(id)) return;
    std::filesystem::path folder = state() / id;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link under this name still counts as
    // present.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        try {
            base::moveToTrash(folder, std::chrono::system_clock::now());
        } catch (const std::exception&) {
            // It stays, and the next scan lists it again.
        }
    }
    // Deleted outright, not moved to the Trash; a folder that is not there is no error.
    std::filesystem::remove_all(support_ / "instructions" / id, error);
    invalidate();
}

std::optional<std::filesystem::path> CopilotStore::instructionsFolder(std::string_view id, std::string_view text) {
    return wingman::instructionsFolder(support_, id, text);
}

std::optional<std::int32_t> CopilotStore::holder(std::string_view id) const {
    if (!base::Uuid::fromString(id)) return std::nullopt;
    return wingman::holder(state() / id);
}

Summary CopilotStore::summary(const std::filesystem::path& events) {
    // The facts are taken before the log is read. If it grows in between, the entry keeps the
    // older size, so the next call finds a mismatch and reads again. A missing file gets size 0
    // and the earliest date, which no longer match once the file appears.
    EventsFileFacts facts = eventsFileFacts(events).value_or(EventsFileFacts{0, Date::min()});
    std::string key = events.string();
    {
        std::lock_guard hold(lock_);
        auto cached = summaries_.find(key);
        if (cached != summaries_.end() && cached->second.size == facts.size &&
            cached->second.modified == facts.modified)
            return cached->second.summary;
    }
    Summary fresh = summarize(events);  // read outside the lock; two readers of one file store the same
    std::lock_guard hold(lock_);
    summaries_.insert_or_assign(key, CachedSummary{facts.size, facts.modified, fresh});
    return fresh;
}

std::optional<std::string> CopilotStore::lastReply(std::string_view id) {
    std::optional<std::filesystem::path> path = events(id);
    if (!path) return std::nullopt;
    return summary(*path).reply;
}

SessionActivity CopilotStore::activity(std::string_view id) {
    std::optional<std::filesystem::path> path = events(id);
    // An id that is no UUID reads as idle.
    if (!path || !summary(*path).busy) return SessionActivity::idle();
    return SessionActivity::working();
}

}  // namespace vexo::wingman
