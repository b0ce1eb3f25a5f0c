// The cover's choice among the notice, the picker and the closed-window state.

#include "MirrorTab/MirrorCover.h"

#include "Mirrors/MirrorServices.h"
#include "Model/MirrorModel.h"
#include "Views/GrantViews.h"
#include "Views/LostState.h"
#include "Views/StateView.h"
#include "Views/WindowPicker.h"

#include "UI/Views.h"

namespace reflector {

using namespace vexo::ui;
using Phase = vexo::WindowMirror::Phase;

// Chooses what to draw over the background from the model's mode and phase and the Screen
// Recording grant, the first match winning. A missing grant comes before the picker, so picking
// without it shows the notice. The closed-window state also needs a window to describe. When no
// branch matches, as while streaming, `shown` stays a default View over the background.
View MirrorCover::body() const {
    const bool picking = model->mode.get() == MirrorModel::Mode::picking;
    const Phase phase = model->phase.get();
    View shown;
    if (!mirrors->has(vexo::MirrorGrant::screenRecording) && (picking || phase == Phase::needsScreenRecording))
        shown = View(ScreenRecordingState{mirrors}).id("screen-recording");
    else if (picking)
        shown = View(WindowPicker(actions.pick, actions.openApp, actions.cancel, mirrors)).id("picker");
    else if (const std::optional<vexo::MirrorWindow>& window = model->window.get(); phase == Phase::lost && window)
        shown = View(LostState(*window, model->appRunning.get(), actions.openApp, actions.chooseAnother)).id("lost");
    return ZStack({MirrorBackground(), std::move(shown)});
}

}  // namespace reflector
