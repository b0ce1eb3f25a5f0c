#pragma once

// A loop callback whose work is to resume a suspended coroutine (after a sleep, at a gate, with a
// result from the pool, at a spawned task's start). The loop's stall watch names the code of the
// coroutine it resumes rather than the resumer's, which is the same for every task. Made on the
// thread that posts or schedules the resumption, run on the loop's thread.

#include "Runtime/Export.h"

#include <coroutine>
#include <functional>

namespace vexo::rt::detail {

class VEXO_RT_EXPORT Resumption {
public:
    Resumption(std::coroutine_handle<> frame, std::function<void()> resume);

    void operator()() const { resume_(); }
    // The resume function of the frame as it was suspended; read at once, as the frame may be gone
    // by the time anyone asks.
    const void* code() const { return code_; }

private:
    const void* code_;
    std::function<void()> resume_;
};

}  // namespace vexo::rt::detail
