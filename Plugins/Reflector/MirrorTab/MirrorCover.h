#pragma once

// What lies over a window tab's mirror when there is nothing live to show: the Screen Recording
// notice, the window picker, or the closed-window state, on the theme's content colour. It follows
// the tab's model and reads the Screen Recording grant each time it is drawn. Main thread.

#include "Model/OverlayActions.h"

#include "UI/View.h"

#include <memory>

namespace reflector {

class MirrorModel;
class MirrorServices;

struct MirrorCover {
    std::shared_ptr<MirrorModel> model;
    OverlayActions actions;
    std::shared_ptr<MirrorServices> mirrors;

    vexo::ui::View body() const;
};

}  // namespace reflector
