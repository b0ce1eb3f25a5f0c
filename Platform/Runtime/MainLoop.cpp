// The main loop: epoll over the posted-work eventfd, the alarm timerfd and watched descriptors,
// with timers kept in order of their due time on the loop's clock.

#include "Runtime/MainLoop.h"

#include "LoopCore.h"

#include "Runtime/Doing.h"
#include "Runtime/Resumption.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace vexo::rt {

namespace detail {

namespace {

// Runs callbacks on one thread, in turns. A turn waits in epoll for at most the time until the
// next timer, then runs ready descriptor watches, due timers, clock watches, due alarms and posted
// work, in that order. Callbacks go through invoke, which catches exceptions and measures how long
// the loop was held. MainLoop is the outer face: it checks the thread and hands out Offs that hold
// the LoopCore weakly. Other threads reach the loop through the PostQueue and a few atomics; the
// remaining state belongs to the loop's thread and is unlocked.
constexpr std::uint64_t postsTag = 1;
constexpr std::uint64_t alarmTag = 2;
constexpr std::uint64_t firstID = 16;
// Slewing by the time service moves the wall clock apart from the monotonic one in steps far below
// this; a person setting the date, or a machine waking from sleep, moves it further.
constexpr Clock::Duration clockSetThreshold = std::chrono::seconds{1};
// Where the alarm timer waits when only clock watches need it: far enough never to go off.
constexpr Clock::WallTime watchOnlyAlarm{std::chrono::seconds{7258118400}};  // 2200-01-01

// Stays constant while both clocks run at the same pace. With the wall clock at 1000 s and the
// monotonic one at 40 s the lead is 960 s; setting the wall clock forward by 5 s makes it 965 s.
Clock::Duration wallLead(const Clock& clock) {
    return std::chrono::duration_cast<Clock::Duration>(clock.wallNow().time_since_epoch()) -
           clock.monotonicNow().time_since_epoch();
}

// Shared by the loops of all threads. An id is not handed out again, so a map keyed by it, as in
// InotifyHub, cannot confuse a new loop with an old one at the same address.
std::atomic<std::uint64_t> nextLoopID{1};

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The exception is thrown again here because an exception_ptr gives no other way to its message;
// `error` must not be null.
void writeToStandardError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexo: main loop callback failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vexo: main loop callback failed with an unknown exception\n");
    }
}

// Hangups and errors are reported by epoll unasked, so a watch with neither interest still hears
// of them. EPOLLRDHUP, the peer closing its sending side, has to be asked for and comes with
// reading.
std::uint32_t epollEvents(FdInterest interest) {
    return (interest.readable ? EPOLLIN | EPOLLRDHUP : 0u) | (interest.writable ? EPOLLOUT : 0u);
}

// Splits the date into whole seconds and the rest: 1.5 s after the epoch becomes 1 s and
// 500,000,000 ns. A date before the epoch becomes 1 ns, which as an absolute time is long past and
// so fires at once.
timespec timespecSinceEpoch(Clock::WallTime date) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    if (ns < 1) ns = 1;  // an all-zero time would disarm the timer instead of firing it
    return timespec{static_cast<time_t>(ns / 1'000'000'000),
                    static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

// -- PostQueue

PostQueue::PostQueue() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throwErrno("eventfd");
}

PostQueue::~PostQueue() { ::close(fd_); }

// Gives false once the queue is closed, and the work is then dropped unrun. The work is in the
// queue before the wake, so the woken loop finds it.
bool PostQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        work_.push_back(std::move(work));
    }
    wake();
    return true;
}

void PostQueue::wake() {
    std::uint64_t one = 1;
    // Fails only when the counter is saturated, and then the loop is awake anyway.
    [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
}

// The counter is cleared before the work is taken. A post that lands between the two steps leaves
// the eventfd readable, which costs at most one empty turn.
std::deque<std::function<void()>> PostQueue::take() {
    std::uint64_t count;
    [[maybe_unused]] auto read = ::read(fd_, &count, sizeof count);
    std::lock_guard lock(mutex_);
    return std::exchange(work_, {});
}

bool PostQueue::hasWork() {
    std::lock_guard lock(mutex_);
    return !work_.empty();
}

void PostQueue::close() {
    // Destroyed after the unlock: dropped work may own things whose destructors post again, and
    // that post must be able to take the mutex. It is refused, because closed_ is already set.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(work_);
    }
}

// -- LoopCore

LoopCore::LoopCore(std::shared_ptr<Clock> clockIn)
    : clock(std::move(clockIn)),
      manual(clock->manual()),
      id(nextLoopID++),
      thread(std::this_thread::get_id()),
      posts(std::make_shared<PostQueue>()),
      nextSeq_(firstID),
      wallLead_(wallLead(*clock)) {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) throwErrno("epoll_create1");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = postsTag;
    // The destructor does not run when a constructor throws, so the failure paths here close by
    // hand what was opened.
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, posts->fd(), &event) != 0) {
        ::close(epollFd_);
        throwErrno("epoll_ctl");
    }
    // A manual clock has no kernel timer to match it; its alarms are found by comparing dates in
    // waitLimit and runDueAlarms.
    if (!manual) {
        alarmFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        event.data.u64 = alarmTag;
        if (alarmFd_ < 0 || ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, alarmFd_, &event) != 0) {
            if (alarmFd_ >= 0) ::close(alarmFd_);
            ::close(epollFd_);
            throwErrno("timerfd");
        }
    }
}

LoopCore::~LoopCore() {
    if (alarmFd_ >= 0) ::close(alarmFd_);
    ::close(epollFd_);
}

void LoopCore::shutdown() {
    // Closed first, so that nothing the clean-ups below post can be queued again.
    posts->close();
    // Destroying a frame runs its clean-ups, which may cancel timers or even spawn more tasks.
    while (!roots_.empty()) {
        // Taken out of the map before it is destroyed, so a clean-up that asks for the same root
        // finds nothing and the frame is not destroyed twice. Tasks spawned meanwhile land in
        // roots_ and are met by the loop.
        auto node = roots_.extract(roots_.begin());
        node.mapped().destroy();
    }
    // The callbacks move to locals that die at the end of the function, when the members are
    // already empty. A callback whose destructor cancels another timer or watch then finds no
    // entry, rather than changing a map that is being destroyed.
    auto timers = std::move(timers_);
    timers_.clear();
    timerKeys_.clear();
    auto alarms = std::move(alarms_);
    alarms_.clear();
    alarmKeys_.clear();
    auto watches = std::move(fdWatches_);
    fdWatches_.clear();
    fdWatchByFd_.clear();
    auto clockWatches = std::move(clockWatches_);
    clockWatches_.clear();
}

std::uint64_t LoopCore::addTimer(Clock::Duration delay, Clock::Duration interval,
                                 std::function<void()> fire) {
    if (delay < Clock::Duration::zero()) delay = Clock::Duration::zero();
    // Two numbers are drawn: the id stays with the timer for cancelling, while the key's number
    // changes each time a repeating timer is put back. On a new loop the first timer has id 16 and
    // key number 17. The key's number orders timers due at the same moment.
    std::uint64_t timerID = nextSeq_++;
    TimerKey key{clock->monotonicNow() + delay, nextSeq_++};
    auto shared = std::make_shared<std::function<void()>>(std::move(fire));
    timers_.emplace(key, Timer{timerID, interval, std::move(shared)});
    timerKeys_.emplace(timerID, key);
    return timerID;
}

void LoopCore::cancelTimer(std::uint64_t timerID) {
    auto it = timerKeys_.find(timerID);
    if (it == timerKeys_.end()) return;
    // The node keeps the callback alive until both maps are up to date, since destroying it may
    // run code that calls back into the loop. The other removals do the same.
    auto node = timers_.extract(it->second);
    timerKeys_.erase(it);
}

std::uint64_t LoopCore::addAlarm(Clock::WallTime date, std::function<void()> fire) {
    std::uint64_t alarmID = nextSeq_++;
    // An alarm runs once, so its id also serves as the second part of its key.
    AlarmKey key{date, alarmID};
    alarms_.emplace(key, std::make_shared<std::function<void()>>(std::move(fire)));
    alarmKeys_.emplace(alarmID, key);
    armAlarmFd();
    return alarmID;
}

void LoopCore::cancelAlarm(std::uint64_t alarmID) {
    auto it = alarmKeys_.find(alarmID);
    if (it == alarmKeys_.end()) return;
    auto node = alarms_.extract(it->second);
    alarmKeys_.erase(it);
    armAlarmFd();
}

std::uint64_t LoopCore::addClockWatch(std::function<void()> changed) {
    std::uint64_t watchID = nextSeq_++;
    clockWatches_.emplace(watchID, std::make_shared<std::function<void()>>(std::move(changed)));
    armAlarmFd();
    return watchID;
}

void LoopCore::removeClockWatch(std::uint64_t watchID) {
    auto node = clockWatches_.extract(watchID);
    armAlarmFd();
}

std::uint64_t LoopCore::addFdWatch(int fd, FdInterest interest,
                                   std::function<void(FdReady)> ready) {
    assert(!fdWatchByFd_.contains(fd) && "a descriptor is watched once");
    std::uint64_t watchID = nextSeq_++;
    epoll_event event{};
    event.events = epollEvents(interest);
    event.data.u64 = watchID;
    // Registered with epoll before the maps are touched, so a descriptor the kernel refuses leaves
    // no half-made watch behind.
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) throwErrno("epoll_ctl");
    auto shared = std::make_shared<std::function<void(FdReady)>>(std::move(ready));
    fdWatches_.emplace(watchID, FdWatch{fd, interest, std::move(shared)});
    fdWatchByFd_[fd] = watchID;
    return watchID;
}

void LoopCore::removeFdWatch(std::uint64_t watchID) {
    auto it = fdWatches_.find(watchID);
    if (it == fdWatches_.end()) return;
    int fd = it->second.fd;
    auto byFd = fdWatchByFd_.find(fd);
    // Only the watch that still owns the number takes it out of epoll; otherwise dropping an old
    // watch could silence a newer one on a reused descriptor number.
    if (byFd != fdWatchByFd_.end() && byFd->second == watchID) {
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
        fdWatchByFd_.erase(byFd);
    }
    auto node = fdWatches_.extract(it);
}

void LoopCore::setFdInterest(int fd, FdInterest interest) {
    auto byFd = fdWatchByFd_.find(fd);
    assert(byFd != fdWatchByFd_.end() && "setFdInterest on a descriptor that is not watched");
    if (byFd == fdWatchByFd_.end()) return;
    epoll_event event{};
    event.events = epollEvents(interest);
    event.data.u64 = byFd->second;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &event) != 0) throwErrno("epoll_ctl");
    fdWatches_.at(byFd->second).interest = interest;
}

std::uint64_t LoopCore::addRoot(std::coroutine_handle<> frame) {
    std::uint64_t rootID = nextSeq_++;
    roots_.emplace(rootID, frame);
    return rootID;
}

// Gives a null handle when the task is already gone.
std::coroutine_handle<> LoopCore::root(std::uint64_t rootID) const {
    auto it = roots_.find(rootID);
    return it == roots_.end() ? std::coroutine_handle<>{} : it->second;
}

void LoopCore::destroyRoot(std::uint64_t rootID) {
    auto it = roots_.find(rootID);
    if (it == roots_.end()) return;
    auto frame = it->second;
    // Erased first, so clean-ups in the frame that look for this root find nothing.
    roots_.erase(it);
    frame.destroy();
}

namespace {

// One per thread, so loops on different threads do not see each other. invoke saves and restores
// it, which lets a callback of one loop run another loop on the same thread.
thread_local LoopCore* runningCore = nullptr;

std::int64_t sinceEpoch(Clock::MonotonicTime time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

LoopCore* runningLoop() { return runningCore; }

void LoopCore::invoke(const std::function<void()>& work, std::string_view kind) {
    CallbackOrigin origin{.type = &work.target_type()};
    // Every Resumption has the same type, so the type alone would not tell one task from another;
    // its code is noted too.
    if (const auto* resumption = work.target<Resumption>()) origin.code = resumption->code();
    invoke(work, kind, origin);
}

void LoopCore::invoke(const std::function<void()>& work, std::string_view kind, CallbackOrigin origin) {
    const Clock::MonotonicTime began = clock->monotonicNow();
    // A callback that runs the loop itself (a nested turn) is what its caller is doing meanwhile.
    const bool nested = busySince.exchange(sinceEpoch(began), std::memory_order_relaxed) != idle;
    LoopCore* outer = std::exchange(runningCore, this);
    try {
        work();
    } catch (...) {
        // An exception ends just this callback; the turn goes on with the next one.
        reportError(std::current_exception());
    }
    runningCore = outer;
    const Clock::MonotonicTime ended = clock->monotonicNow();
    busySince.store(nested ? sinceEpoch(ended) : idle, std::memory_order_relaxed);
    const Clock::Duration held = ended - began;
    if (stallHandler && held >= stallThreshold) {
        // A Doing that itself reached the threshold names the stall; otherwise the callback's kind
        // and origin do. With a threshold of 100 ms and a callback of 150 ms, a Doing of 120 ms
        // inside is named, while one of 60 ms is not.
        std::string doing = stalledDoing_.empty() ? callbackName(kind, origin) : std::exchange(stalledDoing_, {});
        try {
            // What the stall handler throws goes to standard error and not to the error handler.
            stallHandler(held, doing);
        } catch (...) {
            writeToStandardError(std::current_exception());
        }
    }
    stalledDoing_.clear();
}

void LoopCore::doingEnded(std::string_view what, Clock::Duration held) {
    // The innermost slow work ends first and is the one named.
    if (held >= stallThreshold && stalledDoing_.empty()) stalledDoing_.assign(what);
}

void LoopCore::reportError(std::exception_ptr error) {
    // Without a handler the error is written out. A handler that throws is caught below, so an
    // error from a callback does not leave invoke.
    if (!errorHandler) {
        writeToStandardError(error);
        return;
    }
    try {
        errorHandler(error);
    } catch (...) {
        writeToStandardError(std::current_exception());
    }
}

std::optional<Clock::Duration> LoopCore::waitLimit(std::optional<Clock::Duration> maxWait) {
    // Checked before waiting, since work may have been posted by the last callbacks of the
    // previous turn.
    if (posts->hasWork()) return Clock::Duration::zero();
    std::optional<Clock::Duration> limit = maxWait;
    // Only ever shortens the wait: with maxWait at 5 ms and a timer due in 2 ms the limit is 2 ms,
    // and with a timer due in 9 ms it stays at 5 ms. An overdue timer counts as zero.
    auto tighten = [&](Clock::Duration d) {
        d = std::max(d, Clock::Duration::zero());
        if (!limit || d < *limit) limit = d;
    };
    if (!timers_.empty()) {
        auto until = timers_.begin()->first.first - clock->monotonicNow();
        // On the manual clock only due timers matter: time moves when the test moves it.
        if (!manual || until <= Clock::Duration::zero()) tighten(until);
    }
    // On the real clock alarms need no limit here, because the timerfd ends the wait.
    if (manual && !alarms_.empty() && alarms_.begin()->first.first <= clock->wallNow())
        tighten(Clock::Duration::zero());
    return limit;
}

std::size_t LoopCore::turn(std::optional<Clock::Duration> maxWait) {
    std::size_t ran = 0;
    auto limit = waitLimit(maxWait);
    // -1 makes epoll wait until something happens, which is right when neither the caller nor a
    // timer sets a limit.
    int timeoutMs = -1;
    if (limit) {
        // Round up, so a timer is never found a little early and waited for again.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*limit).count();
        timeoutMs = static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
    }
    // A turn run from inside a callback (a nested loop) frees the loop while it waits.
    const bool nested = runningCore == this;
    if (nested) busySince.store(idle, std::memory_order_relaxed);
    epoll_event events[64];
    int count = ::epoll_wait(epollFd_, events, 64, timeoutMs);
    // A signal gives -1 with EINTR. The loop over events is then skipped, but timers, alarms and
    // posted work still run.
    if (count < 0 && errno != EINTR) throwErrno("epoll_wait");
    for (int i = 0; i < count; ++i) {
        std::uint64_t tag = events[i].data.u64;
        if (tag == postsTag) continue;  // posted work runs below
        if (tag == alarmTag) {
            readAlarmFd();
            continue;
        }
        // Looked up by id and not by descriptor: if an earlier callback replaced the watch, the
        // new one has another id and does not get the old one's event.
        auto it = fdWatches_.find(tag);
        if (it == fdWatches_.end()) continue;  // removed by an earlier callback of this turn
        std::uint32_t e = events[i].events;
        FdReady ready{.readable = (e & EPOLLIN) != 0,
                      .writable = (e & EPOLLOUT) != 0,
                      .hangup = (e & (EPOLLHUP | EPOLLRDHUP)) != 0,
                      .error = (e & EPOLLERR) != 0};
        // Holds the callback through the call, since it may remove its own watch.
        auto callback = it->second.ready;
        const auto* readable = callback->target<ReadableWatch>();
        invoke([&] { (*callback)(ready); }, "a descriptor watch",
               {.type = readable ? &readable->readable.target_type() : &callback->target_type()});
        ++ran;
    }
    ran += runDueTimers();
    ran += noticeClockSet();
    ran += runDueAlarms();
    // The queue is taken whole, once. Work posted by these callbacks waits for the next turn, so
    // descriptors and timers get their chance in between.
    for (auto& work : posts->take()) {
        invoke(work, "posted work");
        ++ran;
    }
    if (nested) busySince.store(sinceEpoch(clock->monotonicNow()), std::memory_order_relaxed);
    return ran;
}

std::size_t LoopCore::runDueTimers() {
    std::size_t ran = 0;
    auto now = clock->monotonicNow();
    std::uint64_t boundary = nextSeq_;  // timers made by these callbacks wait for the next turn
    while (!timers_.empty()) {
        auto it = timers_.begin();
        // Keys are sorted by due time and then number, so the first timer that is not due ends the
        // search. The number stops a zero-delay timer that adds itself again from holding the turn
        // forever.
        if (it->first.first > now || it->first.second >= boundary) break;
        auto due = it->first.first;
        Timer timer = std::move(it->second);
        timers_.erase(it);
        if (timer.interval > Clock::Duration::zero()) {
            // Keeps to the original beat when it can. With an interval of 10, due at 100 and run
            // at 103, the next is 110. Run at 125, 110 has passed, so the next is 135 and the
            // missed firings are skipped.
            auto next = due + timer.interval;
            if (next <= now) next = now + timer.interval;
            TimerKey key{next, nextSeq_++};
            timers_.emplace(key, timer);
            // Put back under the new key before the callback runs, so the callback can cancel its
            // own timer.
            timerKeys_[timer.id] = key;
        } else {
            timerKeys_.erase(timer.id);
        }
        invoke(*timer.fire, "a timer");
        ++ran;
    }
    return ran;
}

std::size_t LoopCore::runDueAlarms() {
    std::size_t ran = 0;
    if (alarms_.empty()) return 0;
    auto wall = clock->wallNow();
    std::uint64_t boundary = nextSeq_;
    while (!alarms_.empty()) {
        auto it = alarms_.begin();
        if (it->first.first > wall || it->first.second >= boundary) break;
        // Removed from both maps before it runs; cancelling it from inside the callback then does
        // nothing.
        auto fire = std::move(it->second);
        alarmKeys_.erase(it->first.second);
        alarms_.erase(it);
        invoke(*fire, "an alarm");
        ++ran;
    }
    // The earliest alarm may have changed, and a timer that has gone off must be set again.
    armAlarmFd();
    return ran;
}

std::size_t LoopCore::noticeClockSet() {
    Clock::Duration lead = wallLead(*clock);
    Clock::Duration moved = lead - wallLead_;
    // Compared with the last look, not with the start, so slow drift does not add up. Moves of 0.2
    // s per turn are each ignored, while a single move of -2 s calls the watches.
    wallLead_ = lead;
    if (moved < clockSetThreshold && moved > -clockSetThreshold) return 0;
    std::vector<std::shared_ptr<std::function<void()>>> watches;
    // Copied so that a callback may add or remove watches without upsetting the walk.
    for (const auto& [watchID, changed] : clockWatches_) watches.push_back(changed);
    for (const auto& changed : watches) invoke(*changed, "a clock watch");
    return watches.size();
}

std::optional<Clock::MonotonicTime> LoopCore::nextDueTime() const {
    std::optional<Clock::MonotonicTime> next;
    auto now = clock->monotonicNow();
    if (!timers_.empty()) next = timers_.begin()->first.first;
    if (!alarms_.empty()) {
        // An alarm is due when the wall clock reaches its date; both readings move together.
        auto untilAlarm = alarms_.begin()->first.first - clock->wallNow();
        // The wall distance is carried over to the monotonic clock: with the monotonic clock at 50
        // s, the wall clock at 1000 s and an alarm for 1030 s, the result is 80 s.
        auto due = now + std::chrono::duration_cast<Clock::Duration>(untilAlarm);
        if (!next || due < *next) next = due;
    }
    return next;
}

void LoopCore::armAlarmFd() {
    if (alarmFd_ < 0) return;
    std::optional<Clock::WallTime> wanted;
    if (!alarms_.empty()) wanted = alarms_.begin()->first.first;
    else if (!clockWatches_.empty()) wanted = watchOnlyAlarm;  // armed only to be woken by a clock set
    // Saves a system call when the earliest date is unchanged. The stale flag overrides this,
    // because after the timer has gone off even the same date has to be set anew.
    if (wanted == alarmArmedFor_ && !alarmFdStale_) return;
    // Left all zero, this disarms the timer, which is what happens when there are no alarms and no
    // clock watches.
    itimerspec setting{};
    int flags = 0;
    if (wanted) {
        setting.it_value = timespecSinceEpoch(*wanted);
        // Absolute, and woken when the clock is set, so an alarm looks at the new time at once.
        flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
    }
    if (::timerfd_settime(alarmFd_, flags, &setting, nullptr) == 0) {
        alarmArmedFor_ = wanted;
        alarmFdStale_ = false;
    } else if (errno == ECANCELED) {
        // The clock was set while the timer was armed: look again on the next turn.
        alarmFdStale_ = true;
        posts->wake();
    }
}

void LoopCore::readAlarmFd() {
    std::uint64_t expirations;
    // ECANCELED means the wall clock was set; either way the alarms are looked at again.
    [[maybe_unused]] auto read = ::read(alarmFd_, &expirations, sizeof expirations);
    // Reading also makes the descriptor quiet again; epoll would otherwise report it on each wait.
    alarmFdStale_ = true;
}

}  // namespace detail

// -- Poster

bool Poster::post(std::function<void()> work) const {
    // A Poster without a queue gives false, as does one whose loop has shut down.
    return queue_ && queue_->post(std::move(work));
}

// -- MainLoop

namespace {
void assertLoopThread([[maybe_unused]] const MainLoop& loop) {
    assert(loop.isLoopThread() && "main-loop work is set up on the loop's own thread");
}
}  // namespace

MainLoop::MainLoop(std::shared_ptr<Clock> clock)
    : core_(std::make_shared<detail::LoopCore>(std::move(clock))) {}

// Offs and Posters may outlive the loop. They find the core gone or the queue closed and then do
// nothing.
MainLoop::~MainLoop() { core_->shutdown(); }

Clock& MainLoop::clock() const { return *core_->clock; }
const std::shared_ptr<Clock>& MainLoop::sharedClock() const { return core_->clock; }
std::uint64_t MainLoop::id() const { return core_->id; }
bool MainLoop::isLoopThread() const { return std::this_thread::get_id() == core_->thread; }

// May be called from any thread. Whether the work was accepted is not reported here; Poster::post
// does tell.
void MainLoop::post(std::function<void()> work) { core_->posts->post(std::move(work)); }

// Shares the queue and not the core, so holding a Poster does not keep the loop's state alive.
Poster MainLoop::poster() const { return Poster{core_->posts}; }

Off MainLoop::after(Clock::Duration delay, std::function<void()> fire) {
    assertLoopThread(*this);
    auto timerID = core_->addTimer(delay, Clock::Duration::zero(), std::move(fire));
    // Cancelling a timer that has already run, or cancelling twice, finds no id and does nothing.
    return [weak = std::weak_ptr(core_), timerID] {
        if (auto core = weak.lock()) core->cancelTimer(timerID);
    };
}

Off MainLoop::every(Clock::Duration interval, std::function<void()> fire) {
    assertLoopThread(*this);
    // The floor also keeps a zero interval from reaching addTimer, where it would mean a one-shot
    // timer.
    interval = std::max<Clock::Duration>(interval, std::chrono::milliseconds{1});
    auto timerID = core_->addTimer(interval, interval, std::move(fire));
    return [weak = std::weak_ptr(core_), timerID] {
        if (auto core = weak.lock()) core->cancelTimer(timerID);
    };
}

Off MainLoop::at(Clock::WallTime date, std::function<void()> fire) {
    assertLoopThread(*this);
    auto alarmID = core_->addAlarm(date, std::move(fire));
    return [weak = std::weak_ptr(core_), alarmID] {
        if (auto core = weak.lock()) core->cancelAlarm(alarmID);
    };
}

Off MainLoop::onClockSet(std::function<void()> changed) {
    assertLoopThread(*this);
    auto watchID = core_->addClockWatch(std::move(changed));
    return [weak = std::weak_ptr(core_), watchID] {
        if (auto core = weak.lock()) core->removeClockWatch(watchID);
    };
}

Off MainLoop::watchFd(int fd, FdInterest interest, std::function<void(FdReady)> ready) {
    assertLoopThread(*this);
    auto watchID = core_->addFdWatch(fd, interest, std::move(ready));
    return [weak = std::weak_ptr(core_), watchID] {
        if (auto core = weak.lock()) core->removeFdWatch(watchID);
    };
}

Off MainLoop::watchReadable(int fd, std::function<void()> readable) {
    return watchFd(fd, FdInterest{.readable = true}, detail::ReadableWatch{std::move(readable)});
}

void MainLoop::setFdInterest(int fd, FdInterest interest) {
    assertLoopThread(*this);
    core_->setFdInterest(fd, interest);
}

// The exchange uses up the request, so the loop can be run again after a quit. A quit made before
// run makes it return without a turn. A quit during a turn lets that turn finish.
void MainLoop::run() {
    assertLoopThread(*this);
    while (!core_->quitRequested.exchange(false)) core_->turn(std::nullopt);
}

void MainLoop::quit() {
    // The flag is set before the wake, so a loop woken by it sees the request.
    core_->quitRequested = true;
    core_->posts->wake();
}

// Ends at the first turn that runs no callback. Timers still in the future are left alone, but a
// callback that posts itself again each time keeps this from returning.
std::size_t MainLoop::runUntilIdle() {
    assertLoopThread(*this);
    std::size_t total = 0;
    while (std::size_t ran = core_->turn(Clock::Duration::zero())) total += ran;
    return total;
}

void MainLoop::advance(Clock::Duration by) {
    ManualClock* manual = core_->manual;
    assert(manual && "advance needs a loop on a ManualClock");
    if (!manual) return;
    // Runs what is due already, before time moves, so it sees the old time.
    runUntilIdle();
    auto target = manual->monotonicNow() + std::max(by, Clock::Duration::zero());
    for (;;) {
        auto now = manual->monotonicNow();
        // Time moves from one due moment to the next, so callbacks see the time they were set for.
        // With timers due in 10 and 25 and an advance of 30, the steps are 10, 15 and 5. The next
        // due time is asked for again on each round, which takes in timers added by the callbacks.
        auto next = std::min(target, core_->nextDueTime().value_or(target));
        if (next > now) manual->advance(next - now);
        runUntilIdle();
        if (manual->monotonicNow() >= target) break;
    }
}

bool MainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    assertLoopThread(*this);
    // The limit is in real time even when the loop has a manual clock, whose time might never move
    // here.
    RealClock real;
    auto deadline = real.monotonicNow() + limit;
    while (!done()) {
        auto remaining = deadline - real.monotonicNow();
        // One last look, since the final turn may have used up the time and also met the
        // condition. A limit of zero therefore runs no turn.
        if (remaining <= Clock::Duration::zero()) return done();
        // Another thread may change what `done` reads without waking the loop.
        core_->turn(std::min<Clock::Duration>(remaining, std::chrono::milliseconds{5}));
    }
    return true;
}

void MainLoop::setErrorHandler(std::function<void(std::exception_ptr)> handler) {
    core_->errorHandler = std::move(handler);
}

void MainLoop::reportError(std::exception_ptr error) { core_->reportError(error); }

// An empty handler turns the stall watch off, and new Doings then skip their timing.
void MainLoop::onStall(Clock::Duration threshold,
                       std::function<void(Clock::Duration held, std::string_view doing)> stalled) {
    assertLoopThread(*this);
    core_->stallThreshold = threshold;
    core_->stallHandler = std::move(stalled);
}

// Meant for other threads, so it reads just the atomic and the clock. Gives nothing while no
// callback runs.
std::optional<Clock::Duration> MainLoop::heldFor() const {
    const std::int64_t since = core_->busySince.load(std::memory_order_relaxed);
    if (since == detail::LoopCore::idle) return std::nullopt;
    const Clock::Duration held = core_->clock->monotonicNow().time_since_epoch() - std::chrono::nanoseconds(since);
    return std::max(held, Clock::Duration::zero());
}

// -- Doing

Doing::Doing(std::string_view what) noexcept : what_(what), loop_(detail::runningLoop()) {
    // Without a loop or a stall handler the pointer is dropped, so the destructor does nothing and
    // the clock is not read.
    if (loop_ && !loop_->watchesStalls()) loop_ = nullptr;
    if (loop_) since_ = loop_->clock->monotonicNow();
}

Doing::~Doing() {
    // Compared before it is used: a task's frame may end after its loop is gone.
    if (loop_ && detail::runningLoop() == loop_) loop_->doingEnded(what_, loop_->clock->monotonicNow() - since_);
}

}  // namespace vexo::rt
