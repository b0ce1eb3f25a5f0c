// The feed poller: the minute timer, which steps are due, reading one, handing new items to the
// store, and the cursors it keeps.

#include "Feeds/FeedPoller.h"

#include "Store/AutomationStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/Sha256.h"

#include "Runtime/Sleep.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace vexo::clockwork {

namespace {

// Turns due trigger steps into runs. A pass picks the steps to read, a task reads one, and the
// outcome either ends there or goes to the store as new items; the cursor and the item keys are
// saved after the store reports success. The busy mark spans both the read and the run, so a step
// has at most one of them in flight. Cursors and item keys are kept in the scope's storage, while
// the busy, last-read and refused marks live in memory and start empty.
constexpr double tickEvery = 60;
constexpr auto firstTick = std::chrono::seconds(20);
// Stands between signature and cursor in a stored value. The split is made at the first one, so
// the cursor part may itself contain newlines.
constexpr char separator = '\n';
// Pages one read follows at once; a feed with more waits for the step's next due read.
constexpr int pagesPerRead = 10;
// Items a step remembers having run, newest last: an item seen again is not run again.
constexpr std::size_t rememberedItems = 1000;

// What an item is known by: the digest of its payload line.
std::string itemKey(const std::string& line) { return base::sha256Hex(line).substr(0, 32); }

}  // namespace

// Binds the limits now and leaves scope and store to be supplied when the store calls the result.
// The reader and its process runner hold the scope weakly, so a read in progress does not keep it
// alive.
FeedsMaker FeedPoller::maker(FeedLimits limits) {
    return [limits](std::shared_ptr<PluginScope> scope, std::weak_ptr<AutomationStore> store) -> std::shared_ptr<Feeds> {
        std::weak_ptr<PluginScope> weakScope = scope;
        Reader reader = [weakScope, limits](FeedSource source, std::optional<std::string> after) -> rt::Task<FeedRead> {
            ProcessRunner run = [weakScope](ProcessRequest request) -> rt::Task<ProcessResult> {
                std::shared_ptr<PluginScope> scope = weakScope.lock();
                // Without a scope there is nothing to start a process with; the launch error makes
                // a GitHub read end as failed.
                if (!scope) {
                    ProcessResult none;
                    none.launchError = "Cancelled";
                    co_return none;
                }
                ProcessResult result = co_await scope->run(std::move(request));
                co_return result;
            };
            FeedRead read = co_await source.read(std::move(after), std::move(run), limits);
            co_return read;
        };
        return make(std::move(scope), std::move(store), std::move(reader));
    };
}

// Starting is separate from construction because start() uses weak_from_this(), which yields a
// usable pointer only once a shared_ptr owns the poller.
std::shared_ptr<FeedPoller> FeedPoller::make(std::shared_ptr<PluginScope> scope, std::weak_ptr<AutomationStore> store,
                                             Reader reader) {
    auto poller = std::make_shared<FeedPoller>(Key{}, std::move(scope), std::move(store), std::move(reader));
    poller->start();
    return poller;
}

FeedPoller::FeedPoller(Key, std::shared_ptr<PluginScope> scope, std::weak_ptr<AutomationStore> store, Reader reader)
    : scope_(std::move(scope)), store_(std::move(store)), reader_(std::move(reader)) {}

void FeedPoller::start() {
    cursors_ = scope_->storage()->value<std::map<std::string, std::string>>("cursors").value_or(
        std::map<std::string, std::string>{});
    fired_ = scope_->storage()->value<std::map<std::string, std::vector<std::string>>>("fired").value_or(
        std::map<std::string, std::vector<std::string>>{});
    std::weak_ptr<FeedPoller> weak = weak_from_this();
    scope_->interval(tickEvery, 10, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
    scope_->task([weak]() -> rt::Task<void> {
        try {
            co_await rt::sleep(MainThread::loop(), firstTick);
        } catch (const rt::CancelledError&) {
        }
        if (auto self = weak.lock()) self->tick();
    });
}

void FeedPoller::tick() {
    std::shared_ptr<AutomationStore> store = store_.lock();
    if (!store) return;
    Date at = now();
    // A local copy, so the walk does not depend on the store's list staying unchanged while reads
    // are started.
    std::vector<Automation> automations = store->list().peek();
    for (const Automation& automation : automations) {
        if (!automation.enabled) continue;
        for (const Node& step : automation.nodes) {
            std::optional<FeedSource> source = FeedSource::of(step);
            if (!source || busy_.contains(step.id)) continue;
            // A refused step rests until its signature differs from the one that was refused. A
            // new repository or label lets it be read again; a new interval alone does not, as the
            // signature leaves that out.
            if (auto refusal = refused_.find(step.id); refusal != refused_.end() && refusal->second == source->signature())
                continue;
            // Minutes past a century are a century: the product must fit, and no step waits longer.
            std::int64_t minutes = std::min<std::int64_t>(source->every(), 60 * 24 * 36'500);
            // Five seconds short of the full interval, so a tick that comes slightly early still
            // counts. Ten minutes gives 595 seconds; with the full 600, a tick at 599 would put
            // the read off to the next minute.
            auto interval = std::chrono::seconds(minutes * 60 - 5);
            auto last = checked_.find(step.id);
            // A last check later than now means the clock went back: read now rather than wait.
            bool due = last == checked_.end() || last->second > at || at - last->second >= interval;
            if (due) check(automation.id, step.id, *source);
        }
    }
}

// Sets the busy mark and the time before the task starts, so a tick that comes during the read
// passes the step by. The interval therefore counts from the start of a read, whether it succeeds
// or not, and a follow-up page sets the time anew.
void FeedPoller::check(const UUID& automation, const UUID& step, const FeedSource& source, int page) {
    busy_.insert(step);
    checked_[step] = now();
    std::optional<std::string> after = cursor(step, source);
    // The task has its own copy of the reader and holds the poller weakly: a read may outlast the
    // poller, and its answer is then dropped. The cursor that was sent travels along so that got()
    // can tell whether the page moved it.
    scope_->task([weak = weak_from_this(), reader = reader_, automation, step, source, after, page]() -> rt::Task<void> {
        FeedRead read = co_await reader(source, after);
        if (auto self = weak.lock()) self->got(std::move(read), automation, step, source, after, page);
    });
}

// A cursor counts only for the settings it was saved under. One stored under "github o/r
// pullOpened bug" is returned while the step reads that, and ignored once the label becomes "ui";
// the step then reads as if for the first time.
std::optional<std::string> FeedPoller::cursor(const UUID& step, const FeedSource& source) const {
    auto found = cursors_.find(step.toString());
    if (found == cursors_.end()) return std::nullopt;
    std::size_t line = found->second.find(separator);
    if (line == std::string::npos || found->second.substr(0, line) != source.signature()) return std::nullopt;
    return found->second.substr(line + 1);
}

void FeedPoller::save(const std::string& cursor, const UUID& step, const FeedSource& source) {
    cursors_[step.toString()] = source.signature() + separator + cursor;
    scope_->storage()->set(std::optional<std::map<std::string, std::string>>(cursors_), "cursors");
}

// Drops the oldest keys beyond the limit: 990 kept and 30 added make 1020, so the first 20 go.
void FeedPoller::remember(const UUID& step, const std::vector<std::string>& keys) {
    std::vector<std::string>& kept = fired_[step.toString()];
    kept.insert(kept.end(), keys.begin(), keys.end());
    if (kept.size() > rememberedItems) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(rememberedItems));
    scope_->storage()->set(std::optional<std::map<std::string, std::vector<std::string>>>(fired_), "fired");
}

// Sorts the outcome of a read. A refusal, a failure and a page without new items clear the busy
// mark here; when items are fired it stays until the completion callback, so no tick reads the
// step again during its run.
void FeedPoller::got(FeedRead read, const UUID& automation, const UUID& step, const FeedSource& source,
                     const std::optional<std::string>& sent, int page) {
    if (const auto* refusal = std::get_if<FeedRead::Refused>(&read.outcome)) {
        refused_[step] = source.signature();
        busy_.erase(step);
        scope_->log("feed.refused", source.logged() + ": " + refusal->message);
        return;
    }
    // The cursor is left alone, so the next due read asks again from the same place.
    if (const auto* failure = std::get_if<FeedRead::Failed>(&read.outcome)) {
        busy_.erase(step);
        scope_->log("feed.fail", source.logged() + ": " + failure->message);
        return;
    }
    FeedRead::Page given = std::get<FeedRead::Page>(std::move(read.outcome));
    // Items this step has already run are left out: a feed that hands the same items out again
    // (under a new cursor, say) runs none of them twice.
    std::vector<JSON> items;
    // Searched as well as filled, so an item that appears twice in one page is run once.
    std::vector<std::string> keys;
    const auto known = fired_.find(step.toString());
    for (JSON& item : given.items) {
        // The digest is taken from the item's sorted text, so the same item with its members in
        // another order gets the same key.
        std::string key = itemKey(lines({item}));
        if ((known != fired_.end() && std::ranges::find(known->second, key) != known->second.end()) ||
            std::ranges::find(keys, key) != keys.end())
            continue;
        keys.push_back(std::move(key));
        items.push_back(std::move(item));
    }
    // Nothing to run, yet the cursor still moves on. The first read of a GitHub step ends here, as
    // it brings no items, only the cursor to start from.
    if (items.empty()) {
        if (given.cursor) save(*given.cursor, step, source);
        busy_.erase(step);
        return;
    }
    scope_->log("feed.items", source.logged() + ": " + std::to_string(items.size()));
    std::shared_ptr<AutomationStore> store = store_.lock();
    if (!store) return;
    std::optional<std::string> cursor = given.cursor;
    // Paging on at once only when the page moved the cursor, and only up to a number of pages: a
    // feed that always answers "more" would otherwise fire runs back to back for ever. The rest
    // waits for the step's next due read.
    bool again = given.more && cursor && cursor != sent && page < pagesPerRead;
    store->fire(automation, step, lines(items),
                [weak = weak_from_this(), automation, step, source, cursor, again, keys, page](bool succeeded) {
                    auto self = weak.lock();
                    if (!self) return;
                    // Neither keys nor cursor are stored, so the next due read asks from the old
                    // cursor and can bring the same items again.
                    if (!succeeded) {
                        self->busy_.erase(step);
                        return;
                    }
                    self->remember(step, keys);
                    if (cursor) self->save(*cursor, step, source);
                    // Cleared before paging on, since check() sets the mark again itself; both
                    // happen in one callback on the main thread, so no tick comes between.
                    self->busy_.erase(step);
                    if (again) self->check(automation, step, source, page + 1);
                });
}

// Entries whose key does not parse as an id go too, as they can match no step. Storage is written
// only for a map that shrank.
void FeedPoller::prune(const std::set<UUID>& keeping) {
    std::size_t before = cursors_.size();
    std::erase_if(cursors_, [&](const auto& entry) {
        std::optional<UUID> id = UUID::fromString(entry.first);
        return !id || !keeping.contains(*id);
    });
    if (cursors_.size() != before)
        scope_->storage()->set(std::optional<std::map<std::string, std::string>>(cursors_), "cursors");
    std::size_t remembered = fired_.size();
    std::erase_if(fired_, [&](const auto& entry) {
        std::optional<UUID> id = UUID::fromString(entry.first);
        return !id || !keeping.contains(*id);
    });
    if (fired_.size() != remembered)
        scope_->storage()->set(std::optional<std::map<std::string, std::vector<std::string>>>(fired_), "fired");
}

// The newline goes before every item but the first one written, so the payload has no trailing
// newline. Sorted keys make the text depend on content alone, which itemKey() relies on:
// {"b":1,"a":2} is written as {"a":2,"b":1}.
std::string FeedPoller::lines(const std::vector<JSON>& items) {
    std::string payload;
    for (const JSON& item : items) {
        std::optional<std::string> text =
            item.text({.keys = base::JsonKeyOrder::sorted, .slash = base::JsonSlash::plain});
        if (!text) continue;
        if (!payload.empty()) payload += '\n';
        payload += *text;
    }
    return payload;
}

Date FeedPoller::now() const { return MainThread::loop().clock().wallNow(); }

}  // namespace vexo::clockwork
