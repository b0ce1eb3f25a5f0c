#pragma once

// The hover card of a load icon: the reading's resource and held level, why it is held, the
// criteria behind the grade, the rule, the busiest processes and the sessions running. Main thread.

#include "LoadMonitor.h"

#include "UI/View.h"

#include <cstdint>
#include <optional>

namespace gauges {

struct LoadCard {
    MachineLoadSample::Reading reading;
    // The level of the same resource in the latest sample, when it has one.
    std::optional<MachineLoadSample::Level> now;
    std::optional<MachineLoadSample> latest;

    vexo::ui::View body() const;
};

}  // namespace gauges
