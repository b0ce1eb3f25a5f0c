// The facts store: the cache file, background loads in batches, the queue of one waiting load.

#include "FactsStore.h"

#include "Kit/Coding.h"
#include "Kit/MainThread.h"

#include "Base/FileIO.h"
#include "Runtime/Background.h"

#include <chrono>

namespace vexo::workbench {

namespace {

constexpr auto batchInterval = std::chrono::milliseconds(150);

rt::Clock::MonotonicTime storeClockNow() { return MainThread::loop().clock().monotonicNow(); }

}  // namespace

// One background load: its paths, the next to start, the reads still running, and the batch not
// yet handed over. Touched on the main thread only; the reads themselves run on the pool.
struct FactsStore::Run {
    std::weak_ptr<FactsStore> store;
    GitCommand git;
    std::vector<std::string> paths;
    std::size_t next = 0;
    std::size_t running = 0;
    Facts batch;
    rt::Clock::MonotonicTime lastDelivery;
};

void FactsStore::loadCache() {
    if (!cacheURL) return;
    try {
        std::vector<std::uint8_t> bytes = base::readFile(*cacheURL);
        facts_.set(decodeJSON<Facts>(bytes));
    } catch (const std::exception&) {
        // A missing or unreadable cache leaves what is known; the next load writes it anew.
    }
}

namespace {

rt::Task<void> readNext(std::shared_ptr<FactsStore::Run> run, std::function<void(std::string, ProjectFacts)> deliver) {
    while (run->next < run->paths.size()) {
        std::string path = run->paths[run->next++];
        GitCommand git = run->git;
        auto read = [path, git] { return ProjectFacts::read(path, false, git); };
        ProjectFacts facts = co_await rt::background(std::move(read));
        deliver(std::move(path), std::move(facts));
    }
}

}  // namespace

void FactsStore::load(const std::vector<std::string>& paths) {
    std::vector<std::string> missing;
    for (const std::string& path : paths)
        if (!read_.contains(path)) missing.push_back(path);
    if (missing.empty()) return;
    if (loading_) {
        queued_ = std::move(missing);
        return;
    }
    loading_ = true;
    read_.insert(missing.begin(), missing.end());

    auto run = std::make_shared<Run>();
    run->store = weak_from_this();
    run->git = git_;
    run->paths = std::move(missing);
    run->running = std::min(concurrentReads, run->paths.size());
    run->lastDelivery = storeClockNow();
    for (std::size_t i = 0, n = run->running; i < n; ++i) {
        auto deliver = [run](std::string path, ProjectFacts facts) {
            if (auto store = run->store.lock()) store->deliver(run, std::move(path), std::move(facts));
        };
        auto ended = [run](std::exception_ptr) {
            if (--run->running > 0) return;
            if (auto store = run->store.lock()) store->finish(std::exchange(run->batch, {}));
        };
        rt::spawn(MainThread::loop(), readNext(run, std::move(deliver)), {}, std::move(ended));
    }
}

void FactsStore::deliver(const std::shared_ptr<Run>& run, std::string path, ProjectFacts facts) {
    run->batch.insert_or_assign(std::move(path), std::move(facts));
    auto now = storeClockNow();
    if (now - run->lastDelivery <= batchInterval) return;
    run->lastDelivery = now;
    merge(std::exchange(run->batch, {}));
}

void FactsStore::merge(const Facts& batch) {
    if (batch.empty()) return;
    Facts merged = facts_.peek();
    for (const auto& [path, facts] : batch) merged.insert_or_assign(path, facts);
    facts_.set(std::move(merged));
}

void FactsStore::finish(const Facts& batch) {
    merge(batch);
    loading_ = false;
    if (cacheURL) {
        try {
            Data bytes = encodeJSON(facts_.peek());
            base::writeFileAtomically(*cacheURL, std::span<const std::uint8_t>(bytes));
        } catch (const std::exception&) {
            // The previous cache file stays; the next load writes it again.
        }
    }
    if (queued_) {
        std::vector<std::string> next = std::move(*queued_);
        queued_.reset();
        load(next);
    }
}

void FactsStore::refresh() { read_.clear(); }

void FactsStore::reload(const std::string& path) {
    read_.erase(path);
    load({path});
}

}  // namespace vexo::workbench
