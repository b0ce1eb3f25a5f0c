#pragma once

// One toolbar icon of a shown reading: the resource's symbol in its level's colour. Hovering for
// 0.3 s or clicking opens the card below it; leaving closes the card at once. Main thread.

#include "LoadMonitor.h"

#include "UI/View.h"

#include <memory>

namespace gauges {

struct LoadIcon {
    MachineLoadSample::Reading reading;
    std::shared_ptr<LoadMonitor> monitor;
    vexo::ui::State<bool> hovering{false};
    vexo::ui::State<bool> open{false};

    vexo::ui::View body() const;
};

}  // namespace gauges
