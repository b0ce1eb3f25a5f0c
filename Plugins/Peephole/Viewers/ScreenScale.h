#pragma once

// Device pixels per point of the screen previews are shown on: the main window's, else 2.

#include "UI/NativeView.h"

#include <memory>

namespace vexo::peephole {

inline double screenScale() {
    std::shared_ptr<ui::NativeWindow> window = ui::NativeWindow::mainWindow();
    return window ? window->backingScaleFactor() : 2.0;
}

}  // namespace vexo::peephole
