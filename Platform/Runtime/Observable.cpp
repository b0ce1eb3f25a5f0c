// Read tracking for observable fields.

#include "Runtime/Observable.h"

namespace vexo::rt {

namespace {
thread_local ReadTracker* currentTracker = nullptr;
}

ObservableBase::~ObservableBase() = default;

void ObservableBase::reportRead() const {
    // Trackers observe what was read, which changes nothing in the observable itself.
    if (currentTracker) currentTracker->didRead(const_cast<ObservableBase&>(*this));
}

TrackReads::TrackReads(ReadTracker& tracker) : previous_(currentTracker) {
    currentTracker = &tracker;
}

TrackReads::~TrackReads() { currentTracker = previous_; }

}  // namespace vexo::rt
