#pragma once

// The timer tab's content: a large dial (ring, time left and a caption) that redraws once a
// second, and below it the presets, or "Pause"/"Resume" (Space), "+5 min" and "Cancel" while a
// timer runs or is paused. The tab keeps no state of its own. Main thread.

#include "Countdown/Countdown.h"

#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::hourglass {

struct TimerPanel {
    std::shared_ptr<Countdown> countdown;

    ui::View body() const;

    // "No timer"; the label or "Running"; "… · Paused" or "Paused"; "… · Done" or "Done".
    static std::string caption(const std::optional<CountdownSaved>& state);
};

}  // namespace vexo::hourglass
