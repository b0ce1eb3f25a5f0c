// The phase of a watched agent turn from the readings of its session's activity.

#include "Sessions/TurnWatch.h"

#include "Kit/MainThread.h"

namespace vexo::clockwork {

// Folds successive activity readings into the phase of one turn. The watch is stamped with the
// monotonic time when made, age counts from that stamp, and each reading given to observe may move
// the phase. Ended is final: no later reading revives the turn.
TurnWatch TurnWatch::make(SessionID session, std::string agent, std::string folder) {
    return TurnWatch{std::move(session), std::move(agent), std::move(folder), MainThread::loop().clock().monotonicNow()};
}

double TurnWatch::age() const {
    return std::chrono::duration<double>(MainThread::loop().clock().monotonicNow() - started).count();
}

TurnWatch::Phase TurnWatch::observe(const std::optional<SessionActivity>& activity) {
    if (phase != Phase::ended) {
        if (!activity) {
            // A session the host has never listed may still be starting, so its absence ends
            // nothing while the phase is sent.
            if (phase != Phase::sent || listed) phase = Phase::ended;
        } else {
            switch (activity->state()) {
            case SessionActivity::State::blocked: phase = Phase::waiting; break;
            case SessionActivity::State::working: phase = Phase::working; break;
            case SessionActivity::State::idle:
                // Idle before any work is not the end: idle, working, idle gives sent, working,
                // ended.
                if (phase != Phase::sent) phase = Phase::ended;
                break;
            case SessionActivity::State::ended: phase = Phase::ended; break;
            }
        }
    }
    if (activity) listed = true;
    return phase;
}

}  // namespace vexo::clockwork
