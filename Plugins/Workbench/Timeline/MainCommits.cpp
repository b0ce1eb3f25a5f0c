// The main-branch timeline: which projects, reading and caching their commits, the entries, and
// opening a commit's diff.

#include "Timeline/MainCommits.h"

#include "ProjectCaches.h"

#include "Kit/Opening.h"
#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"
#include "Kit/Threads.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include "Runtime/Background.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace vexo::workbench {

// Turns the first-parent history of each project's main branch into timeline entries. A request
// runs from the registered closure through mainEntries() to entries(), which reads the chosen
// projects one after another. Each read goes through readMainCommits(), which answers from cache_
// or runs log() in the background, where parse() takes git's output apart. The cache is touched
// only outside that background step, so it has no lock. Picking an entry leads through open() to
// openCommit(), which writes the diff in the background and then opens it.
rt::Task<MainCommits::Reading> readMainCommits(std::shared_ptr<MainCommits> self, std::string path, Date since);

namespace {

// Must stay the same character as the %x1f in log()'s format string, or parse() finds no fields
// and skips every line.
constexpr char unitSeparator = '\x1f';

Date wallNow() { return MainThread::loop().clock().wallNow(); }

// The locked pointer lives in this coroutine's frame, so the object outlasts the wait on
// entries(), which itself holds only a plain this. Once the object is gone the answer is an empty
// list.
rt::Task<std::vector<TimelineEntry>> mainEntries(std::weak_ptr<MainCommits> weak, Date since) {
    auto self = weak.lock();
    if (!self) co_return std::vector<TimelineEntry>{};
    rt::Task<std::vector<TimelineEntry>> entries = self->entries(since);
    co_return co_await std::move(entries);
}

// Takes its arguments by value because the coroutine runs on after open() has returned. The scope
// stays weak during the background work and is locked only afterwards; if it has gone by then, the
// file may be written but nothing is opened.
rt::Task<void> openCommit(std::weak_ptr<PluginScope> scope, GitCommand git, std::string sha, std::string path) {
    auto write = [git, sha, path] {
        // The last two options before the hash keep git from running diff or text conversion
        // programs that are configured for the repository.
        std::string text = git.read({"show", "--stat", "--patch", "--no-color", "--no-ext-diff", "--no-textconv", sha}, path);
        return writeChangesFile(path, lastPathComponent(path) + " " + sha.substr(0, 7) + ".diff", text);
    };
    std::optional<std::filesystem::path> file = co_await rt::background(std::move(write));
    auto live = scope.lock();
    if (!file || !live) co_return;
    if (openInTabElseApplication(*live->workspace(), URL::fileURL(file->string()), TabPlacement::focusedPane))
        live->pages()->show(std::string(PagesID::stage));
}

}  // namespace

MainCommits::MainCommits(std::shared_ptr<PluginScope> scope, GitCommand git) : scope_(std::move(scope)), git_(std::move(git)) {}

// Kept apart from the constructor because weak_from_this() gives an empty pointer until a
// shared_ptr owns the object.
void MainCommits::registerProvider() {
    std::weak_ptr<MainCommits> weak = weak_from_this();
    scope_->timelineProvider("main", [weak](Date since) { return mainEntries(weak, since); });
}

// A focused project is returned alone, whatever the age of its threads. Otherwise the paths follow
// the order of the thread list, each once, and threads whose folder belongs to no project are
// passed over.
std::vector<std::string> MainCommits::projects() const {
    auto access = scope_->projects();
    if (std::optional<std::string> focused = access->focused()) return {*focused};
    Date cutOff = wallNow() - recentWindow;
    std::vector<std::string> paths;
    for (const ThreadSummary& thread : scope_->threads()->all()) {
        if (thread.updated < cutOff) continue;
        std::optional<Project> project = access->project(thread.folder);
        if (!project) continue;
        // The linear search keeps the order of first appearance, which decides who gets in under
        // the cap, and the list never exceeds eight paths.
        if (std::find(paths.begin(), paths.end(), project->path) == paths.end()) paths.push_back(project->path);
        if (paths.size() == maxProjects) break;
    }
    return paths;
}

// Entries come out grouped by project, in the order of projects(), and not sorted by date across
// them. A project without a main branch adds nothing.
rt::Task<std::vector<TimelineEntry>> MainCommits::entries(Date since) {
    std::vector<TimelineEntry> collected;
    for (const std::string& path : projects()) {
        rt::Task<Reading> reading = read(path, since);
        Reading found = co_await std::move(reading);
        if (!found.branch) continue;
        for (const Commit& commit : found.commits) collected.push_back(entry(path, *found.branch, commit));
    }
    co_return collected;
}

// Hands the coroutine an owning pointer as a parameter, so its frame keeps the object alive until
// the read ends.
rt::Task<MainCommits::Reading> MainCommits::read(std::string path, Date since) {
    return readMainCommits(shared_from_this(), std::move(path), since);
}

// A record serves a request if it is under 60 seconds old and its window starts no later than the
// one asked for. A record made for the last 7 days answers a request for the last 2, with the
// older commits filtered out; a request for the last 10 runs git again.
rt::Task<MainCommits::Reading> readMainCommits(std::shared_ptr<MainCommits> self, std::string path, Date since) {
    auto now = MainThread::loop().clock().monotonicNow();
    if (auto found = self->cache_.find(path);
        found != self->cache_.end() && now - found->second.read < MainCommits::cacheLife && found->second.since <= since) {
        MainCommits::Reading reading{found->second.reading.branch, {}};
        for (const MainCommits::Commit& commit : found->second.reading.commits)
            if (commit.date >= since) reading.commits.push_back(commit);
        co_return reading;
    }
    // Copied so that the background closure touches no member of the object.
    GitCommand git = self->git_;
    auto run = [git, path, since] { return MainCommits::log(git, path, since); };
    MainCommits::Reading reading = co_await rt::background(std::move(run));
    // The age counts from the end of the read, so a slow git does not use up the record's life.
    // Empty readings are stored too, so a project without a main branch is not asked about again
    // until the record expires.
    self->cache_[path] = {MainThread::loop().clock().monotonicNow(), since, reading};
    co_return reading;
}

MainCommits::Reading MainCommits::log(const GitCommand& git, const std::string& path, Date since) {
    Reading reading;
    std::error_code error;
    // Git would otherwise search the parent folders and report the history of an enclosing
    // repository. The link itself is not followed, and a ".git" that is a file counts as well.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path + "/.git", error))) return reading;
    for (const char* name : {"main", "master"})
        if (git.output({"rev-parse", "--verify", "--quiet", std::string("refs/heads/") + name}, path)) {
            reading.branch = name;
            break;
        }
    if (!reading.branch) return reading;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since.time_since_epoch()).count();
    // The full ref, and "--" after the options: a file or folder named like the branch is no path.
    std::string output = git.read({"log", "refs/heads/" + *reading.branch, "--first-parent",
                                   "--since=" + std::to_string(seconds), "--max-count=200", "--format=%H%x1f%ct%x1f%s", "--"},
                                  path);
    reading.commits = parse(output);
    return reading;
}

// Splits each line at its first two separators only, so a subject that holds the character itself
// stays whole. A last line without a newline is still read.
std::vector<MainCommits::Commit> MainCommits::parse(std::string_view output) {
    std::vector<Commit> commits;
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.empty()) continue;
        std::size_t first = line.find(unitSeparator);
        if (first == std::string_view::npos) continue;
        std::size_t second = line.find(unitSeparator, first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view time = line.substr(first + 1, second - first - 1);
        double seconds = 0;
        auto [ptr, failed] = std::from_chars(time.data(), time.data() + time.size(), seconds);
        // The pointer check refuses trailing text, as in "12x". from_chars also accepts "inf" and
        // "nan" for a double, which could not be turned into a date.
        if (failed != std::errc() || ptr != time.data() + time.size() || time.empty() || !std::isfinite(seconds)) continue;
        auto date = Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
        commits.push_back({std::string(line.substr(0, first)), date, std::string(line.substr(second + 1))});
    }
    return commits;
}

TimelineEntry MainCommits::entry(const std::string& path, const std::string& branch, const Commit& commit) {
    std::string name = lastPathComponent(path);
    TimelineEntry entry;
    // The path is part of the id so that the same commit in two clones gives two distinct entries.
    entry.id = path + "@" + commit.sha;
    entry.date = commit.date;
    entry.kind = TimelineEntry::Kind::code;
    entry.title = commit.subject;
    entry.detail = "Landed on " + branch + " \u00b7 " + commit.sha.substr(0, 7);
    entry.symbol = "arrow.triangle.merge";
    entry.folder = path;
    entry.state = TimelineEntry::State::done;
    entry.episode = TimelineEntry::Episode(path, [branch, name](std::int64_t count) {
        return std::to_string(count) + " commits landed on " + branch + " in " + name;
    });
    // An entry can outlive this object; opening it then does nothing.
    std::weak_ptr<MainCommits> weak = weak_from_this();
    entry.open = [weak, sha = commit.sha, path] {
        if (auto self = weak.lock()) self->open(sha, path);
    };
    return entry;
}

// Returns at once, without waiting for the diff. The scope turns into a weak pointer in the call,
// so the running task does not keep the plug-in's scope alive.
void MainCommits::open(std::string sha, std::string path) {
    rt::spawn(MainThread::loop(), openCommit(scope_, git_, std::move(sha), std::move(path)));
}

}  // namespace vexo::workbench
