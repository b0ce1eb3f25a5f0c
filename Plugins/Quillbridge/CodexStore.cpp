// The Codex thread store: links, binding, listing, replies, titles and archiving.

#include "CodexStore.h"

#include "StateDatabase.h"

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/Process.h"
#include "Base/TranscriptFolder.h"
#include "Kit/Process.h"
#include "Kit/URL.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

namespace vexo::quillbridge {
namespace {

using namespace std::chrono_literals;

// Ties host sessions to Codex threads by joining the CLI's database rows with link files and with
// what each rollout's end says. Calls that take a key go through thread(), which reads the link
// and binds it if it has no thread yet; rollout() then finds the file that summary() reads. Rows
// and tails are cached under lock_, and linksLock_ makes reading, binding and writing links one
// step. No function here holds both locks at once, and the database and rollouts are read with
// neither held.
constexpr auto recentWindow = std::chrono::seconds(1'814'400);  // 21 days
// Bounds what listing and binding see; lookupRow() still reaches a thread beyond it by id.
constexpr std::int64_t recentLimit = 300;
// A thread may be created this long before its session's link file.
constexpr auto bindSlack = 5s;
// The CLI's archive runs no model; past this it is stuck.
constexpr double archiveWait = 30.0;

// Resolves symbolic links so that two spellings of one folder compare equal. A folder that cannot
// be resolved, such as a deleted one, is compared by its text as given.
std::string resolvedFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(folder, error);
    return error ? folder : real.string();
}

// The file clock may have another epoch than Date's, so the time is converted before it is
// compared with database times.
Date modificationTime(const std::string& path, Date fallback) {
    std::error_code error;
    auto time = std::filesystem::last_write_time(path, error);
    if (error) return fallback;
    return std::chrono::time_point_cast<Date::duration>(std::chrono::file_clock::to_sys(time));
}

}  // namespace

CodexStore::CodexStore(std::optional<std::filesystem::path> home, std::optional<std::filesystem::path> links)
    : home_(home ? std::move(*home) : base::codexHome()), links_(links ? std::move(*links) : base::codexLinkFolder()) {}

std::optional<CodexStore::Link> CodexStore::readLink(std::string_view name) const {
    return transcripts::CodexLinks::read(links_, name);
}

// Only a bound link stops the write; an unbound one is replaced, which is how it can gain a
// thread.
void CodexStore::link(std::string_view name, const std::optional<std::string>& thread, std::string_view folder) {
    std::optional<Link> existing = readLink(name);
    if (existing && existing->thread) return;
    transcripts::CodexLinks::write(links_, name, thread, folder);  // a failed write leaves the session unlinked
}

std::map<std::string, CodexStore::Link> CodexStore::allLinks() const { return transcripts::CodexLinks::all(links_); }

// Tries the cached recent rows first, then asks the database for this one id, which also finds
// threads that are old, archived or from another source.
std::optional<Row> CodexStore::lookupRow(std::string_view id) {
    for (const Row& row : rows())
        if (row.id == id) return row;
    std::optional<std::vector<Row>> found = StateDatabase::thread(home_, id);
    if (found && !found->empty()) return found->front();
    return std::nullopt;
}

void CodexStore::prepare(std::string_view session, std::string_view folder) {
    if (!transcripts::CodexLinks::isLinkName(session)) return;
    // Looked up before linksLock_ is taken, since this may read the database.
    std::optional<Row> resumed = lookupRow(session);
    std::lock_guard hold(linksLock_);
    std::error_code error;
    // A link file that is already there stays as it is, bound or not, so launching a session again
    // does not reset its creation time or its thread.
    if (std::filesystem::exists(linkURL(session), error)) return;
    if (resumed) link(session, std::string(session), folder);
    else link(session, std::nullopt, folder);
}

// Returns a copy, so callers may keep pointers into their own vector while another thread calls
// invalidate().
std::vector<Row> CodexStore::rows() {
    {
        std::lock_guard hold(lock_);
        if (cachedRows_) return *cachedRows_;
    }
    // The query runs without the lock so that other readers do not wait for the database. Two
    // callers may both query; the later one's rows stay cached.
    std::optional<std::vector<Row>> fresh =
        StateDatabase::threads(home_, std::chrono::system_clock::now() - recentWindow, recentLimit);
    std::lock_guard hold(lock_);
    // A failed read is cached as an empty list, so the database is asked again only after
    // invalidate().
    cachedRows_ = fresh ? std::move(*fresh) : std::vector<Row>();
    return *cachedRows_;
}

void CodexStore::invalidate() {
    std::lock_guard hold(lock_);
    cachedRows_.reset();
}

void CodexStore::bind(std::map<std::string, Link>& links, const std::vector<Row>& rows) {
    // Threads that already belong to a link, plus those given out below, so that one thread is not
    // bound to two sessions.
    std::set<std::string> claimed;
    std::vector<std::pair<const std::string*, Link*>> pending;
    for (auto& [name, link] : links) {
        if (link.thread) claimed.insert(*link.thread);
        else pending.emplace_back(&name, &link);
    }
    // Oldest link first, because each link takes the oldest thread that fits. With links made at
    // 100 s and 103 s in one folder and threads at 101 s and 104 s, the first takes 101 and the
    // second 104. In the other order the second link, which accepts threads from 98 s on, would
    // take 101.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a.second->created < b.second->created; });

    for (auto& [name, link] : pending) {
        std::string folder = resolvedFolder(link->folder);
        // Subtracting the slack from a time this close to the minimum would leave Date's range, so
        // such a link accepts any creation time.
        bool anyTime = link->created < Date::min() + bindSlack;
        const Row* chosen = nullptr;
        for (const Row& row : rows) {
            // Only "cli" threads can have come from a launched session; "vscode" rows are listed
            // but not bound.
            if (row.source != "cli" || claimed.contains(row.id)) continue;
            if (!anyTime && row.created < link->created - bindSlack) continue;
            // Compared after the cheaper tests, since resolving a folder touches the file system.
            if (resolvedFolder(row.cwd) != folder) continue;
            if (!chosen || row.created < chosen->created) chosen = &row;
        }
        // No thread fits yet, so the link stays unbound and is tried again at the next binding.
        if (!chosen) continue;
        claimed.insert(chosen->id);
        link->thread = chosen->id;
        transcripts::CodexLinks::write(links_, *name, chosen->id, link->folder);  // retried at the next binding
    }
}

std::map<std::string, CodexStore::Link> CodexStore::boundLinks(const std::vector<Row>& rows) {
    // Held from reading the files to rewriting them, so two callers cannot give one thread to
    // different links.
    std::lock_guard hold(linksLock_);
    std::map<std::string, Link> links = allLinks();
    bind(links, rows);
    return links;
}

std::optional<std::string> CodexStore::thread(std::string_view key) {
    std::optional<Link> link = readLink(key);
    if (!link) return std::string(key);  // threads listed, or resumed, under their own id
    if (link->thread) return link->thread;
    // An unbound link usually means the thread is newer than the cached rows, so they are dropped
    // and read afresh before binding.
    invalidate();
    std::map<std::string, Link> links = boundLinks(rows());
    auto found = links.find(std::string(key));
    // None while no thread fits, or if the link was removed in the meantime.
    return found == links.end() ? std::nullopt : found->second.thread;
}

std::optional<std::string> CodexStore::rollout(std::string_view key) {
    std::optional<std::string> id = thread(key);
    if (!id) return std::nullopt;
    std::optional<Row> row = lookupRow(*id);
    if (!row) return std::nullopt;
    return row->rollout;
}

std::vector<AgentThread> CodexStore::list(Date since, std::int64_t limit) {
    // Links bind against every recent row: under a small limit a link must not take a newer
    // thread for good because its own thread was left out of this listing.
    std::vector<Row> all = rows();
    // Points into `all`, which must therefore stay unchanged until the function returns.
    std::vector<const Row*> kept;
    for (const Row& row : all) {
        // The rows come newest-updated first, so stopping at the limit keeps the most recent ones.
        if (static_cast<std::int64_t>(kept.size()) >= limit) break;
        if (row.updated >= since) kept.push_back(&row);
    }
    if (kept.empty()) return {};

    // Turns the links round, from thread id to session name. If two links name one thread, the
    // name that sorts last wins.
    std::map<std::string, std::string> nameOfThread;
    for (const auto& [name, link] : boundLinks(all))
        if (link.thread) nameOfThread[*link.thread] = name;
    std::map<std::string, std::string> storedTitles = titles();

    std::vector<AgentThread> threads;
    threads.reserve(kept.size());
    for (const Row* row : kept) {
        auto named = nameOfThread.find(row->id);
        // A linked thread is listed under its session's name, any other under its own id, which
        // thread() accepts as a key because no link has that name.
        std::string key = named == nameOfThread.end() ? row->id : named->second;
        AgentThread thread;
        thread.id = SessionID(key);
        // A title given through rename() goes before the CLI's own name; with neither, the title
        // stays unset.
        if (auto title = storedTitles.find(key); title != storedTitles.end()) thread.title = listedThreadTitle(title->second);
        else if (row->name) thread.title = listedThreadTitle(*row->name);
        if (!row->cwd.empty()) thread.folder = row->cwd;
        // The later of the two times counts, so a rollout that grew after the database row was
        // updated still moves the thread forward.
        thread.updated = std::max(modificationTime(row->rollout, row->updated), row->updated);
        thread.firstPrompt = row->firstPrompt;
        thread.lastPrompt = summary(row->rollout).lastPrompt;
        thread.transcript = URL::fileURL(row->rollout);
        threads.push_back(std::move(thread));
    }
    return threads;
}

// Takes no lock: rename() calls this while it holds lock_, which is not recursive.
std::map<std::string, std::string> CodexStore::titles() const {
    std::map<std::string, std::string> result;
    try {
        base::Json json = base::parseJson(base::readTextFile(links_ / ".titles.json"));
        if (const base::JsonObject* object = json.asObject())
            for (const base::JsonMember& member : *object)
                if (const std::string* title = member.value.asString()) result[member.key] = *title;
    } catch (const std::exception&) {
        // A missing or malformed titles file counts as empty.
    }
    return result;
}

// Tells whether changed paths can affect the listing and, if so, drops the cached rows. One match
// is enough to decide.
bool CodexStore::relevant(const std::vector<std::string>& paths) {
    std::string home = home_.string();
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(home_, error);
    std::string real = error ? home : resolved.string();
    for (std::string path : paths) {
        // Paths may name the home through a symbolic link. With home /a/link resolving to
        // /b/codex, /a/link/state_5.sqlite-wal becomes /b/codex/state_5.sqlite-wal and matches
        // below.
        if (path.starts_with(home)) path = real + path.substr(home.size());
        // The write-ahead log counts as a database change. The "-shm" file does not, since SQLite
        // readers may touch it too and this store's own reads could then cause another refresh.
        bool database = path.starts_with(real + "/state_") && !path.ends_with("-shm");
        if (database || path.starts_with(real + "/sessions/")) {
            invalidate();
            return true;
        }
    }
    return false;
}

Tail CodexStore::summary(const std::string& rollout) {
    struct stat info {};
    CachedTail fresh;
    // Taken before the file is read: if the rollout grows in between, the stored size and time are
    // the older ones, and the next call reads it again. When stat fails, the zero size and default
    // time serve as the stamp.
    if (::stat(rollout.c_str(), &info) == 0) {
        fresh.size = static_cast<std::uint64_t>(info.st_size);
        fresh.modified = Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                         std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    }
    {
        std::lock_guard hold(lock_);
        auto cached = tails_.find(rollout);
        if (cached != tails_.end() && cached->second.size == fresh.size && cached->second.modified == fresh.modified)
            return cached->second.tail;
    }
    fresh.tail = tail(rollout);  // read outside the lock; two readers of one file store the same
    std::lock_guard hold(lock_);
    tails_.insert_or_assign(rollout, fresh);
    return fresh.tail;
}

std::optional<std::string> CodexStore::lastReply(std::string_view key) {
    std::optional<std::string> path = rollout(key);
    if (!path) return std::nullopt;
    return summary(*path).reply;
}

SessionActivity CodexStore::activity(std::string_view key) {
    std::optional<std::string> path = rollout(key);
    // A key without a rollout counts as idle, just like a finished turn.
    if (!path || !summary(*path).busy) return SessionActivity::idle();
    return SessionActivity::working();
}

void CodexStore::rename(std::string_view key, const std::string& title) {
    // Held over reading, changing and writing, so two renames at once cannot lose each other's
    // title.
    std::lock_guard hold(lock_);
    std::map<std::string, std::string> all = titles();
    all[std::string(key)] = title;
    base::JsonObject object;
    for (auto& [name, value] : all) object.push_back({name, base::Json(value)});
    std::error_code error;
    // The link folder may not exist before the first link is written.
    std::filesystem::create_directories(links_, error);
    try {
        std::optional<std::string> text = base::writeJson(base::Json(std::move(object)));
        if (text) base::writeFileAtomically(links_ / ".titles.json", *text);
    } catch (const std::exception&) {
        // The old titles file stays; the new title is lost.
    }
}

std::optional<int> CodexStore::remove(std::string_view key, const std::optional<std::string>& binary) {
    std::optional<int> status;
    if (binary) {
        // Resolved before the link is removed below, since the link is what leads from a session
        // name to its thread.
        if (std::optional<std::string> id = thread(key)) {
            try {
                // The CLI archives in the home this store reads, also when it was given one.
                base::Environment environment = base::inheritedEnvironment();
                environment["CODEX_HOME"] = home_.string();
                // The "--" ends the options, so an id is taken as a plain argument whatever it
                // begins with.
                StartedProcess started = startProcess(
                    {.executable = *binary, .arguments = {"archive", "--", *id}, .environment = std::move(environment)});
                if (started.exit->wait(archiveWait)) {
                    if (std::optional<base::ExitStatus> exit = started.exit->status()) status = exit->code;
                } else {
                    ::kill(-started.exit->pid(), SIGKILL);  // its whole group: the CLI may have children
                    // Waits for the killed program to end before going on; the status stays none.
                    started.exit->wait();
                }
            } catch (const base::SpawnError&) {
                // A program that cannot start gives no status; the link goes all the same.
            }
        }
    }
    transcripts::CodexLinks::remove(links_, key);
    // The recent query leaves out archived threads, so reading the rows again drops this one from
    // the listing.
    invalidate();
    return status;
}

}  // namespace vexo::quillbridge
