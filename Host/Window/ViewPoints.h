#pragma once

// The view the window shows at a view point: the host's own, unless the selected style brings its
// own chrome for the point, or a plug-in replaces it (the highest priority wins; equal priorities,
// the first registered); then every wrapper of the point, in ascending order, wraps what is there.
// A view that cannot be made is left out and logged, and the one before it stays. Main thread.

#include "Window/WindowState.h"

#include "Kit/PluginView.h"
#include "Kit/ViewPoint.h"

#include "UI/View.h"

#include <functional>

namespace vexo::host {

ui::View viewAtPoint(const WindowServices& services, const ViewPoint& point, const ViewPointContext& context,
                     std::function<ui::View()> host, PluginView::Sizing sizing);

// Whether a style, a replacement or a wrapper takes part at the point.
bool pointIsContributed(const WindowServices& services, const ViewPoint& point);

}  // namespace vexo::host
