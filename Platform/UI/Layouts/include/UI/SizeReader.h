#pragma once

// Views built from the size offered to them. A reader takes all the space it is offered and builds
// its content for that size: the size the front reports for it once it is drawn, else the size
// worked out from the frames and padding around it and the hosting view's frame (infinite along an
// axis nothing bounds, such as the axis a scroll view scrolls along). A change of either builds the
// content again. Main thread.

#include "UI/Geometry.h"
#include "UI/View.h"

#include <functional>

namespace vexo::ui {

View SizeReader(std::function<View(Size offered)> content);
// A reader of the width alone.
View WidthReader(std::function<View(double width)> content);

}  // namespace vexo::ui
