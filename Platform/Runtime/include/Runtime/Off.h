#pragma once

// `Off`: the closure that undoes or cancels what a call set up (a timer, an observer, a watch).
// Calling it twice, or after the thing it cancels is gone, does nothing. Unless a header says
// otherwise, an Off runs on the thread that made it (for main-loop work, the main thread).

#include <functional>

namespace vexo::rt {

using Off = std::function<void()>;

}  // namespace vexo::rt
