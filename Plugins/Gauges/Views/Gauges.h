#pragma once

// The toolbar row of the load indicators: one icon per shown reading of the monitor, nothing at all
// while the machine is calm; and the symbol and colour every icon and card draws a reading with.
// Main thread.

#include "LoadMonitor.h"

#include "Kit/Forward.h"

#include "UI/View.h"

#include <memory>
#include <string>

namespace gauges {

struct Gauges {
    std::shared_ptr<LoadMonitor> monitor;

    vexo::ui::View body() const;

    // The platform symbol of a resource; a resource the kit may add later gets a gauge.
    static std::string symbol(MachineLoadSample::Resource resource);
    // The palette colour of a level in the theme: ok green, warning yellow, critical red.
    static vexo::ui::Color color(MachineLoadSample::Level level, const vexo::Appearance& theme);
};

}  // namespace gauges
