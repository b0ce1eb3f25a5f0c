// The idle terminal reaper: its minute timer thread and one sweep over the live terminals.

#include "Terminals/Reaper.h"

#include "Log.h"
#include "Terminals/ReaperTranscript.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <set>

namespace vexo::engine {

namespace {

// Milliseconds since 1970 as a date; nothing outside the range a date holds.
std::optional<base::Date> fromMilliseconds(double ms) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bound of 9.0e12 ms is 9.0e18 ns, just under the 9.22e18 a signed 64-bit count can hold.
    if (!(ms > -9.0e12 && ms < 9.0e12)) return std::nullopt;
    return base::Date(std::chrono::duration_cast<base::Date::duration>(std::chrono::duration<double, std::milli>(ms)));
}

// Both labels must be present. The sweep relies on this check when it later reads the "vexo" label
// with `at`, which throws for a missing key.
bool hasLabels(const wire::MXWatch::Terminal& terminal) {
    return terminal.labels && !terminal.labels->empty() && terminal.labels->contains("vexo") &&
           terminal.labels->contains("vexo-agent");
}

}  // namespace

Reaper::Reaper() : Reaper(Options{}) {}

Reaper::Reaper(Options options)
    : options_(std::move(options)),
      watch_({.mx = options_.program.path,
              .session = options_.program.session,
              .label = "engine.reaper.terminals",
              .log = [](std::string_view name, wire::JSON::Object fields) { Log::event(name, std::move(fields)); },
              .environment = options_.program.environment,
              .snapshotWait = options_.watchSnapshotWait}) {}

Reaper::~Reaper() {
    {
        // The flag is set under the lock so that the loop cannot test it, find it false and then
        // miss the notification before it starts waiting.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Reaper::start() {
    // A second call does nothing. The due time is set before the thread exists, so the loop sees
    // it without further locking.
    if (thread_.joinable()) return;
    watch_.start();
    next_ = options_.clock->monotonicNow() + interval;
    thread_ = std::thread([this] { loop(); });
}

void Reaper::runDueForTesting() {
    std::unique_lock lock(lock_);
    if (!thread_.joinable()) return;
    // Each call takes a ticket and waits until the loop has handled that number. The loop reports
    // a number only when no sweep is due, so returning means the due sweeps have run, or that the
    // reaper is stopping.
    const std::uint64_t ticket = ++asked_;
    wake_.notify_all();
    done_.wait(lock, [&] { return handled_ >= ticket || stopping_; });
}

void Reaper::loop() {
    pthread_setname_np(pthread_self(), "engine.reaper");
    std::unique_lock lock(lock_);
    while (!stopping_) {
        if (options_.clock->monotonicNow() >= next_) {
            // The sweep runs unlocked because ending a terminal can block for seconds; meanwhile
            // the destructor can still set its flag and tests can still take tickets.
            lock.unlock();
            try {
                sweep();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "engine.reaper: sweep failed: %s\n", error.what());
            }
            lock.lock();
            // The due time moves in whole intervals past the present, so missed sweeps collapse
            // into one: due at 60 s with a sweep that ends at 190 s, the next falls at 240 s.
            const auto now = options_.clock->monotonicNow();
            while (next_ <= now) next_ += interval;
            continue;
        }
        // Reached only when nothing is due. The count is read and reported under the same lock, so
        // a ticket taken later differs from `seen` and ends the wait below.
        const std::uint64_t seen = asked_;
        handled_ = seen;
        done_.notify_all();
        // A manual clock moves without the thread noticing, so a timed wait would mean nothing;
        // only a ticket or the stop flag ends this one.
        if (options_.clock->manual()) {
            wake_.wait(lock, [&] { return stopping_ || asked_ != seen; });
        } else {
            const auto left = next_ - options_.clock->monotonicNow();
            wake_.wait_for(lock, left, [&] { return stopping_ || asked_ != seen; });
        }
    }
    // Releases a caller of runDueForTesting whose ticket will no longer be handled.
    done_.notify_all();
}

void Reaper::sweep() {
    const base::Date now = options_.clock->wallNow();
    const std::vector<wire::MXWatch::Terminal> terminals = watch_.live();

    // Names no longer live are forgotten, so a later terminal that reuses one does not inherit its
    // idle time.
    std::set<std::string> names;
    for (const auto& terminal : terminals) {
        if (terminal.name) names.insert(*terminal.name);
    }
    std::erase_if(seen_, [&](const auto& entry) { return !names.contains(entry.first); });

    for (const auto& terminal : terminals) {
        if (!terminal.name || !hasLabels(terminal) || terminal.address.value_or("").find('/') != std::string::npos ||
            !terminal.status) {
            continue;
        }
        const std::string& name = *terminal.name;
        const std::string& state = terminal.status->state;
        const std::optional<base::Date> statusTime =
            terminal.status_ms ? fromMilliseconds(*terminal.status_ms) : std::nullopt;

        base::Date since;
        auto entry = seen_.find(name);
        if (entry != seen_.end() && entry->second.state == state) {
            since = entry->second.at;
        } else {
            // A terminal met for the first time is dated by its status time stamp, so idle time
            // from before the reaper's first look counts. A change of state seen later is dated
            // now.
            since = entry == seen_.end() ? statusTime.value_or(now) : now;
            seen_.insert_or_assign(name, Seen{state, since});
        }
        // This comes after the state was recorded, so that a later move from "working" to another
        // state is noticed as a change and restarts the count.
        if (state == "working" || state == "blocked") continue;
        // From here on `since` only moves forward: a newer status stamp or transcript write
        // shortens the idle time, an older one is ignored.
        if (statusTime && *statusTime > since) since = *statusTime;

        const std::string& session = terminal.labels->at("vexo");
        std::optional<std::string> folder = terminal.cwd;
        if (terminal.foreground && terminal.foreground->cwd) folder = terminal.foreground->cwd;
        std::optional<std::filesystem::path> transcript;
        if (folder) {
            transcript = transcriptPath(session, *folder);
            if (transcript) {
                if (std::optional<base::Date> written = lastWrite(*transcript); written && *written > since) since = *written;
            }
        }

        const double idle = std::chrono::duration<double>(now - since).count();
        if (idle < static_cast<double>(idleLimit.count())) continue;
        // The transcript's content is read only for terminals idle past the limit. One idle for 40
        // minutes (2400 s) with a pending wake-up is spared; from 3900 s on it is ended
        // regardless.
        if (transcript && idle < static_cast<double>(wakeUpLimit.count()) && loops(*transcript)) continue;

        const MX::Result result = MX::run(options_.program, {"kill", name});
        // A failed kill whose message ends with "was removed" counts as ended as well. After any
        // other failure the record stays in `seen_`, so the next sweep tries again if the terminal
        // is still live and idle.
        const bool ended = result.ok || (result.error && result.error->message.ends_with("was removed"));
        Log::event("session.idle_end", {{"session", session},
                                         {"idle_min", static_cast<std::int64_t>(idle / 60)},
                                         {"ended", ended},
                                         {"error", !ended && result.error ? wire::JSON(result.error->message) : wire::JSON()}});
    }
}

}  // namespace vexo::engine
