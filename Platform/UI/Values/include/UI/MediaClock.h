#pragma once

// The clock native views time their running animations on (the stand-in for the platform's media
// clock): the real clock unless a test or the host sets another. Main thread.

#include "Runtime/Clock.h"

#include <memory>

namespace vexo::ui {

void setMediaClock(std::shared_ptr<rt::Clock> clock);
// Seconds on the media clock since an arbitrary fixed start.
double mediaTime();

}  // namespace vexo::ui
