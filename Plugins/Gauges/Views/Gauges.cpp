// The toolbar row: an icon per shown reading, entering and leaving with a fade and a scale, its
// changes animated.

#include "Views/Gauges.h"

#include "Views/LoadIcon.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

#include <functional>

namespace gauges {

using namespace vexo::ui;
using Level = MachineLoadSample::Level;
using Resource = MachineLoadSample::Resource;

std::string Gauges::symbol(Resource resource) {
    switch (resource) {
        case Resource::cpu: return "cpu";
        case Resource::gpu: return "display";
        case Resource::memory: return "memorychip";
        case Resource::disk: return "internaldrive";
    }
    return "gauge.with.dots.needle.67percent";
}

Color Gauges::color(Level level, const vexo::Appearance& theme) {
    switch (level) {
        case Level::ok: return theme.palette.green;
        case Level::warning: return theme.palette.yellow;
        case Level::critical: return theme.palette.red;
    }
    return theme.palette.green;
}

View Gauges::body() const {
    const std::vector<MachineLoadSample::Reading>& shown = monitor->shown.get();
    std::vector<View> icons;
    std::string resources;
    std::string levels;
    const bool reduceMotion = env().accessibilityReduceMotion;
    // Icons grow from half their size as they fade in, and shrink as they fade out; with motion
    // reduced they only fade.
    Transition coming = Transition::opacity();
    if (!reduceMotion) coming = coming.combined(Transition::scale(0.5));
    for (const MachineLoadSample::Reading& reading : shown) {
        const std::string_view id = vexo::toString(reading.resource);
        icons.push_back(View(LoadIcon{reading, monitor}).id(id).transition(coming));
        resources.append(id).push_back(' ');
        levels.append(vexo::word(reading.level)).push_back(' ');
    }
    // Icons coming and going spring unless motion is reduced; a level's colour change always eases.
    std::optional<Animation> membership;
    if (!reduceMotion) membership = Animation::spring(0.35, 0.7, 0);
    return HStack({.alignment = VAlign::center, .spacing = 0}, std::move(icons))
        .animation(membership, resources)
        .animation(Animation::easeInOut(0.2), levels)
        .fixedSize();
}

}  // namespace gauges
