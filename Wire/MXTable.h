#pragma once

// The terminal core watch's table: the terminals by address, whether a snapshot has been applied,
// and the lock with which readers wait for the first snapshot. Lines are applied on the watch's
// thread; `terminals` may be called from any thread.

#include "Wire/MXTerminal.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vexo::wire {

class MXTable {
public:
    enum class Outcome {
        none,     // nothing to report
        changed,  // the table may have changed: the watch calls its onChange
        missed,   // the core dropped events: the watch ends the connection and starts afresh
    };

    Outcome apply(const MXMessage& message);

    // A copy of the records (in no particular order); before the first snapshot it waits once, at
    // most `wait`, for one.
    std::vector<MXTerminal> terminals(std::chrono::milliseconds wait) const;

    // Empties the table and forgets the snapshot.
    void clear();

private:
    mutable std::mutex lock_;
    mutable std::condition_variable snapshot_;
    std::map<std::string, MXTerminal> byAddress_;
    bool ready_ = false;
};

}  // namespace vexo::wire
