#pragma once

// Drag gestures: a pointer pressed on a view and moved. The gesture begins once the pointer has
// moved at least `minimumDistance` from where it went down, measured in the coordinate space the
// gesture names (one a view around it named with `coordinateSpace`; empty: the view's own); from
// then on every movement reports a value, and the release reports the last one. A drag that never
// went far enough reports nothing and counts as a click. Locations are in the named space. The
// modifier keys are those held at each movement, also held (ModifierKeys.h) while the actions run.
// Attached with `View::gesture`. Main thread.

#include "UI/Geometry.h"
#include "UI/Keyboard.h"

#include <functional>
#include <string>

namespace vexo::ui {

struct DragValue {
    Point startLocation;
    Point location;
    Size translation;  // location less startLocation
    EventModifiers modifiers = EventModifiers::none;
};

struct DragGesture {
    double minimumDistance = 10;
    std::string coordinateSpace;
    std::function<void(const DragValue&)> onChanged;
    std::function<void(const DragValue&)> onEnded;
};

}  // namespace vexo::ui
