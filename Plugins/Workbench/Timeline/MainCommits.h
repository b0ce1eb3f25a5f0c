#pragma once

// The timeline provider "main": one entry for every commit that landed on the main branch ("main",
// else "master", following first parents) of the projects the user works in (the focused project,
// or else the projects of the threads updated in the last 14 days, at most 8), at most 200 per
// project, grouped per project into an episode; opening an entry writes the commit's change set to
// a diff file in the project's changes folder and opens it. A project's reading is kept for 60
// seconds and reused for windows it covers. Every failure gives fewer entries, never an error.
//
// Held through std::shared_ptr for the plug-in's life; the registered closure holds it weakly. Main
// thread; git runs in background tasks.

#include "Kit/GitCommand.h"

#include "Kit/Forward.h"
#include "Kit/Timeline.h"

#include "Runtime/Clock.h"
#include "Runtime/Task.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::workbench {

class MainCommits : public std::enable_shared_from_this<MainCommits> {
public:
    struct Commit {
        std::string sha;
        Date date;
        std::string subject;
        friend bool operator==(const Commit&, const Commit&) = default;
    };
    struct Reading {
        std::optional<std::string> branch;
        std::vector<Commit> commits;  // in git's order, newest first
    };

    static constexpr std::chrono::seconds recentWindow{1'209'600};
    static constexpr std::size_t maxProjects = 8;
    static constexpr std::chrono::seconds cacheLife{60};

    MainCommits(std::shared_ptr<PluginScope> scope, GitCommand git = GitCommand());

    // Registers the timeline provider "main".
    void registerProvider();
    rt::Task<std::vector<TimelineEntry>> entries(Date since);
    // The project paths read for a request.
    std::vector<std::string> projects() const;
    rt::Task<Reading> read(std::string path, Date since);
    // Runs git for one project (blocking, off the main thread).
    static Reading log(const GitCommand& git, const std::string& path, Date since);
    // The commits in `git log --format=%H%x1f%ct%x1f%s` output; lines that do not read are skipped.
    static std::vector<Commit> parse(std::string_view output);
    // Writes the commit's change set to a diff file and opens it in the workspace.
    void open(std::string sha, std::string path);

private:
    struct Record {
        rt::Clock::MonotonicTime read;
        Date since;
        Reading reading;
    };

    TimelineEntry entry(const std::string& path, const std::string& branch, const Commit& commit);
    friend rt::Task<MainCommits::Reading> readMainCommits(std::shared_ptr<MainCommits> self, std::string path, Date since);

    std::shared_ptr<PluginScope> scope_;
    GitCommand git_;
    std::map<std::string, Record> cache_;
};

}  // namespace vexo::workbench
