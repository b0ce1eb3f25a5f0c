#pragma once

// What a window tab shows while a grant is missing: the Screen Recording notice in place of the
// picker or the mirror, and the bar along the bottom edge while input cannot reach the mirrored
// window. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <memory>

namespace reflector {

class MirrorServices;

struct ScreenRecordingState {
    std::shared_ptr<MirrorServices> mirrors;
    // Whether the person asked for the grant since this notice appeared.
    vexo::ui::State<bool> asked{false};

    vexo::ui::View body() const;
};

vexo::ui::View AccessibilityBar(std::shared_ptr<MirrorServices> mirrors);

}  // namespace reflector
