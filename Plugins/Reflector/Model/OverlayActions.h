#pragma once

// What the views laid over a window tab may ask of its controller: mirror a picked window, open an
// application, go back to picking, or leave the picker. Each runs on the main thread and does
// nothing once the tab is gone. A plain value.

#include "Kit/MirrorWindow.h"

#include <functional>

namespace reflector {

struct OverlayActions {
    std::function<void(const vexo::MirrorWindow&)> pick;
    std::function<void()> openApp;
    std::function<void()> chooseAnother;
    std::function<void()> cancel;
};

}  // namespace reflector
