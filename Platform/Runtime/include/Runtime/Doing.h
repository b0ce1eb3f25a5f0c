#pragma once

// Names what the thread does for as long as the object lives, so a main loop that stalls can say
// what held it (MainLoop::onStall): the innermost named work that took the loop's stall threshold
// or longer is the one named. Cheap enough for every dispatch into a plug-in: no allocation, two
// clock readings while a loop with a stall handler runs the thread's callback, none otherwise.
// The name must outlive the object. Across a co_await it counts the time suspended too, and is
// heard of only when it ends in a callback of the loop it began in.

#include "Runtime/Clock.h"
#include "Runtime/Export.h"

#include <string_view>

namespace vexo::rt {

namespace detail {
class LoopCore;
}

class VEXO_RT_EXPORT Doing {
public:
    explicit Doing(std::string_view what) noexcept;
    ~Doing();
    Doing(const Doing&) = delete;
    Doing& operator=(const Doing&) = delete;

private:
    std::string_view what_;
    detail::LoopCore* loop_;  // the loop whose callback runs this work, when it watches for stalls
    Clock::MonotonicTime since_{};
};

}  // namespace vexo::rt
