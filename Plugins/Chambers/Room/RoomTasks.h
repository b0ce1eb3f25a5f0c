#pragma once

// The room connection's task handles: each new task of a kind cancels the one before, and the
// connection's own life cancels what is left when it goes.

#include "Runtime/Cancellation.h"
#include "Runtime/Task.h"

#include <map>
#include <string>

namespace chambers {

// One replaceable task: `replace()` cancels the task under way and hands out a fresh token.
class TaskHandle {
public:
    vexo::rt::CancellationToken replace() {
        source_.cancel();
        source_ = vexo::rt::CancellationSource();
        return source_.token();
    }
    void cancel() const { source_.cancel(); }

private:
    vexo::rt::CancellationSource source_;
};

// Starts a task on the main loop; its failures and its cancellation end it without a word.
void startTask(vexo::rt::Task<void> task, vexo::rt::CancellationToken token);

}  // namespace chambers
