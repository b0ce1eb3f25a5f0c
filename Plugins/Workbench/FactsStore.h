#pragma once

// The git facts of every project the Projects page has shown, read in the background six at a
// time, handed to the main thread in batches (a new batch only after more than 0.15 seconds since
// the one before; a quick load arrives in one update at its end), and kept in a cache file so that
// cards show their last known facts at once after a restart. Paths read since the last refresh are
// not read again; at most one load runs, and a load asked for meanwhile waits (only the latest).
// Facts are added or replaced, never removed. Nothing is reported: cache failures leave the
// previous state and a failing git gives the default facts.
//
// Held through std::shared_ptr (the background reads hold it weakly and drop their results when it
// is gone). Main thread.

#include "ProjectFacts.h"
#include "Kit/GitCommand.h"

#include "Runtime/Observable.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::workbench {

class FactsStore : public std::enable_shared_from_this<FactsStore> {
public:
    using Facts = std::map<std::string, ProjectFacts>;

    static constexpr std::size_t concurrentReads = 6;

    explicit FactsStore(GitCommand git = GitCommand()) : git_(std::move(git)) {}

    // The facts known, by project folder path; observed.
    const Facts& facts() const { return facts_.get(); }
    rt::Observable<Facts>& observableFacts() { return facts_; }

    // Where the cache file lives; nothing keeps no cache.
    std::optional<std::filesystem::path> cacheURL;

    void loadCache();
    // Makes sure the facts of the paths are read; returns at once.
    void load(const std::vector<std::string>& paths);
    // Forgets which paths were read; the facts stay until new reads replace them.
    void refresh();
    // Reads the path's facts again now (after the load under way, when there is one).
    void reload(const std::string& path);

    bool isLoading() const { return loading_; }

    // One background load under way (FactsStore.cpp).
    struct Run;

private:
    void merge(const Facts& batch);
    void finish(const Facts& batch);
    void deliver(const std::shared_ptr<Run>& run, std::string path, ProjectFacts facts);

    GitCommand git_;
    rt::Observable<Facts> facts_;
    std::set<std::string> read_;
    bool loading_ = false;
    std::optional<std::vector<std::string>> queued_;
};

}  // namespace vexo::workbench
