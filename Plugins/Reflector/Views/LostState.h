#pragma once

// What a window tab shows once its window closed: that it waits for the application's window, or
// that the application is not running, with a way to open it again and a way to pick another
// window. Main thread.

#include "Kit/MirrorWindow.h"

#include "UI/View.h"

#include <functional>

namespace reflector {

vexo::ui::View LostState(const vexo::MirrorWindow& window, bool appRunning, std::function<void()> openApp,
                         std::function<void()> chooseAnother);

}  // namespace reflector
