// The log feed's follow loop and its passes.

#include "Model/LogFeed.h"

#include "API/FailureText.h"
#include "API/RunsPaths.h"
#include "Model/TaskEnd.h"

#include "Kit/MainThread.h"

#include "Runtime/Sleep.h"

namespace vexo::conveyor {

// Follows a run's log by polling on the main loop and publishes what it finds through observables.
// start() spawns follow(), which repeats read() after each passInterval until a pass reports the
// run closed or the token is cancelled. read() carries the cursor `after_` from page to page and
// hands the lines to append(). The feed must be owned by a shared_ptr before start(), because the
// task finds it through weak_from_this().
std::shared_ptr<LogFeed> LogFeed::make(PluginAccount account, const LogTabState& state) {
    return std::make_shared<LogFeed>(Key{}, std::move(account), state);
}

LogFeed::LogFeed(Key, PluginAccount account, const LogTabState& state)
    : account_(std::move(account)), repo_{state.owner, state.repo}, run_(state.run) {}

LogFeed::~LogFeed() = default;

// Neither the cursor nor the lines are reset, so a restart goes on from where the last page ended.
// Each start gets its own cancellation source, since a cancelled one could not serve a new task.
void LogFeed::start() {
    if (task_) task_->cancel();
    task_.emplace();
    rt::CancellationToken token = task_->token();
    rt::spawn(MainThread::loop(), follow(weak_from_this(), token), token, endQuietly);
}

void LogFeed::stop() {
    if (task_) task_->cancel();
}

rt::Task<void> LogFeed::follow(std::weak_ptr<LogFeed> weak, rt::CancellationToken token) {
    rt::MainLoop& loop = MainThread::loop();
    for (;;) {
        if (token.isCancelled()) co_return;
        std::shared_ptr<LogFeed> feed = weak.lock();
        if (!feed) co_return;
        rt::Task<bool> pass = read(feed, token);
        bool going = co_await std::move(pass);
        if (!going) {
            feed->following.set(false);
            co_return;
        }
        co_await rt::sleep(loop, passInterval);
    }
}

rt::Task<bool> LogFeed::read(std::shared_ptr<LogFeed> feed, rt::CancellationToken token) {
    try {
        while (!token.isCancelled()) {
            // Kept to tell whether the page moved the cursor: from 0, a page with next 200 and
            // `more` set leads to a request after 200.
            std::int64_t before = feed->after_;
            rt::Task<Data> asking = feed->account_.call("GET", paths::logs(feed->repo_, feed->run_, before));
            Data bytes = co_await std::move(asking);
            LogPage page = LogPage::decode(bytes);
            feed->append(page);
            if (page.truncated) feed->truncated.set(true);
            // Set only once the page is decoded and appended, with no suspension in between. A
            // page that fails is asked for again, and a later failure of the detail request
            // repeats no lines.
            feed->after_ = page.next;
            // A cursor that did not move would be asked for again at once, for ever: wait instead.
            if (!page.more || page.next <= before) break;
        }
        rt::Task<RunDetail> fetching = feed->account_.json<RunDetail>("GET", paths::run(feed->repo_, feed->run_));
        RunDetail fetched = co_await std::move(fetching);
        // Read before `fetched` is moved into `detail`.
        bool open = fetched.run.state().isOpen();
        feed->detail.set(std::move(fetched));
        feed->error.set(std::nullopt);
        co_return open;
    } catch (const rt::CancelledError&) {
        // Cancellation must not show up as an error, and follow() does not catch it, so it ends
        // the whole task.
        throw;
    } catch (const std::exception& failure) {
        feed->error.set(failureText(failure));
        // A failure says nothing about the run's state, so following goes on and the next pass
        // tries again.
        co_return true;
    }
}

void LogFeed::append(const LogPage& page) {
    if (page.lines.empty()) return;
    lines.mutate([&](std::vector<LogLine>& held) {
        // Taken before the loop, as `held` grows within it: with 500 lines held, a page of three
        // gets the ids 500, 501 and 502.
        std::int64_t base = static_cast<std::int64_t>(held.size());
        for (std::size_t i = 0; i < page.lines.size(); ++i)
            held.emplace_back(base + static_cast<std::int64_t>(i), page.lines[i], store_);
    });
}

}  // namespace vexo::conveyor
