#pragma once

// Opening a project's documents: from the working copy when the project is checked out on the
// branch they were listed from, otherwise from a fresh extraction of that branch's "docs" tree into
// the project's docs cache folder. The extraction is `git archive` (through GitCommand's guards)
// piped into `tar -x -C`, two processes joined by a pipe, ended after two minutes or when the
// plug-in's scope is disposed; tar refuses absolute and ".." names. One extraction runs at a time
// per cache folder, the next waiting for it, so overlapping opens do not remove each other's files.
// A document opens only when its path, links resolved, stays inside the cache folder (or, from the
// working copy, inside the project folder). Failures open nothing.
//
// Held through std::shared_ptr by the projects model. Main thread; the processes run off it.

#include "ProjectFacts.h"
#include "Kit/GitCommand.h"

#include "Kit/Forward.h"

#include "Runtime/Task.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexo::base {
class ProcessCancel;
}

namespace vexo::workbench {

class DocOpener : public std::enable_shared_from_this<DocOpener> {
public:
    static constexpr std::chrono::seconds extractionLimit{120};

    DocOpener(std::shared_ptr<PluginScope> scope, GitCommand git, std::string tar = "/usr/bin/tar");

    // Opens the document listed from `branch` (the main branch) while `current` is checked out.
    void open(const std::string& project, const std::string& document, const std::optional<std::string>& branch,
              const std::optional<std::string>& current);

    // Extracts the branch's "docs" tree into `folder` (removed and made again first); whether git and
    // tar both succeeded. Blocking.
    static bool extract(const GitCommand& git, const std::string& tar, const std::string& project, const std::string& branch,
                        const std::filesystem::path& folder, std::chrono::milliseconds limit,
                        const std::shared_ptr<base::ProcessCancel>& cancel);
    // The file's path with links resolved when it exists and stays inside `folder`; else nothing.
    static std::optional<std::filesystem::path> inside(const std::filesystem::path& folder, const std::filesystem::path& file);

    // Extractions running or waiting, for tests.
    std::size_t pendingForTesting() const;

    // One document to open from an extraction.
    struct Job {
        std::string project;
        std::string branch;
        std::string document;
    };

private:
    void enqueue(const std::filesystem::path& folder, Job job);
    void runNext(const std::filesystem::path& folder);
    void show(const std::filesystem::path& file);
    friend rt::Task<void> runExtraction(std::shared_ptr<DocOpener> self, std::filesystem::path folder, Job job);

    std::shared_ptr<PluginScope> scope_;
    GitCommand git_;
    std::string tar_;
    std::shared_ptr<base::ProcessCancel> cancel_;
    // By cache folder: the extraction running first, then those waiting.
    std::map<std::filesystem::path, std::deque<Job>> queues_;
};

}  // namespace vexo::workbench
