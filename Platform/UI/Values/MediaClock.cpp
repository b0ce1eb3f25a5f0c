// The media clock of native view animations.

#include "UI/MediaClock.h"

#include <chrono>

namespace vexo::ui {

namespace {
std::shared_ptr<rt::Clock>& slot() {
    static std::shared_ptr<rt::Clock> clock = rt::Clock::real();
    return clock;
}
}  // namespace

void setMediaClock(std::shared_ptr<rt::Clock> clock) { slot() = clock ? std::move(clock) : rt::Clock::real(); }

double mediaTime() {
    return std::chrono::duration<double>(slot()->monotonicNow().time_since_epoch()).count();
}

}  // namespace vexo::ui
