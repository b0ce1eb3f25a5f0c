#pragma once

// The workflow runs of the fake Forgely's repositories, as a test scripts them: runs it adds and
// moves through states, with jobs and steps; a log per run it appends to, read in pages after a
// cursor (a page size, dropped older lines, and a scripted cursor or "more" for every page while
// set); the workflow files; manual runs (the body recorded, a queued run started and answered);
// and cancel and re-run. Requests are routed by their decoded path segments, so a value sent as
// one encoded segment arrives as one segment; each is recorded so. Safe from any thread.

#include <cstdint>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vexo::testing {

class FakeWorkflows {
public:
    struct Step {
        std::string id;
        std::string name;
        std::int64_t order = 0;
        std::string status;
    };
    struct Job {
        std::string id;
        std::string key;
        std::string name;
        std::string workflow;
        std::string status;
        std::optional<std::string> result;
        std::optional<double> startedAt;
        std::optional<double> completedAt;
        std::vector<Step> steps;
    };
    struct Run {
        std::string id;
        std::int64_t number = 0;
        std::string event = "push";
        std::string ref = "refs/heads/main";
        std::string sha = "0123456789abcdef0123456789abcdef01234567";
        std::string status = "queued";
        std::vector<std::string> workflows;
        std::optional<std::string> workflow;
        double createdAt = 0;
        std::optional<double> completedAt;
        std::optional<std::string> actor;
        std::vector<Job> jobs;
    };
    struct File {
        std::string path;
        std::string name;
        std::string state = "active";
        bool dispatch = true;
    };
    struct LogLine {
        std::optional<std::string> job;
        double at = 0;
        std::string data;
    };
    // Set on every log page of a run while it is set.
    struct PageScript {
        std::optional<std::int64_t> next;
        std::optional<bool> more;
    };
    // A request that reached the runs, as its decoded path segments after "/repos".
    struct Call {
        std::string method;
        std::vector<std::string> segments;  // owner, name, "actions", ...
        std::string query;
        std::string body;
    };
    struct Dispatch {
        std::string owner;
        std::string name;
        std::string file;
        std::string body;
    };

    // Adds a run as the newest of its repository (listed first).
    void addRun(const std::string& owner, const std::string& name, Run run);
    // Changes a run's status (and when it ended); false when there is no such run.
    bool setStatus(const std::string& owner, const std::string& name, const std::string& id, std::string status,
                   std::optional<double> completedAt = std::nullopt);
    bool setJobs(const std::string& owner, const std::string& name, const std::string& id, std::vector<Job> jobs);
    void setFiles(const std::string& owner, const std::string& name, std::vector<File> files);
    void appendLog(const std::string& owner, const std::string& name, const std::string& id,
                   const std::vector<LogLine>& lines);
    // Lines before `count` are gone; a page asked for before them starts after them, truncated.
    void dropLog(const std::string& owner, const std::string& name, const std::string& id, std::int64_t count);
    void setPageSize(std::int64_t lines);
    void scriptPages(const std::string& owner, const std::string& name, const std::string& id,
                     std::optional<PageScript> script);

    // The next request with exactly this method and these decoded segments (owner, name,
    // "actions", ...) gets this answer instead.
    void refuseNext(const std::string& method, std::vector<std::string> segments, int status, std::string body);
    // While held, a repository's runs list is answered only once released (or the service stops).
    void hold(const std::string& owner, const std::string& name);
    void release(const std::string& owner, const std::string& name);
    void releaseAll();

    std::vector<Call> calls() const;
    std::vector<Dispatch> dispatches() const;
    std::optional<Run> run(const std::string& owner, const std::string& name, const std::string& id) const;

    // The answer to a request under "/repos/<owner>/<name>/actions", given its decoded segments;
    // nothing when it is none of the workflow requests.
    struct Answer {
        int status = 200;
        std::string body;
    };
    std::optional<Answer> answer(const std::string& method, const std::vector<std::string>& segments,
                                 const std::string& query, const std::string& body);

private:
    struct Log {
        std::vector<LogLine> lines;
        std::int64_t dropped = 0;
        std::optional<PageScript> script;
    };
    struct Repository {
        std::vector<Run> runs;  // newest first
        std::vector<File> files;
        std::map<std::string, Log> logs;
    };
    Run* find(const std::string& owner, const std::string& name, const std::string& id);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::pair<std::string, std::string>> held_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Repository> repositories_;
    std::int64_t pageSize_ = 100;
    std::int64_t started_ = 0;
    std::vector<Call> calls_;
    std::vector<std::tuple<std::string, std::vector<std::string>, int, std::string>> refusals_;
    std::vector<Dispatch> dispatches_;
};

}  // namespace vexo::testing
