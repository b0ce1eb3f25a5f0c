#pragma once

// The countdown timer plug-in's principal object. Its activation restores the one timer (handed
// off by the previous instance, else stored under "countdown"), stores every change of it, re-arms
// it when the wall clock jumps (a wake from sleep), and registers the toolbar widget, the "panel"
// tab type with its "remaining" badge and five commands. Main thread.

#include "Countdown/Countdown.h"

#include "Kit/VEXOPlugin.h"

#include <memory>
#include <optional>

namespace vexo::hourglass {

class TimerPlugin final : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override;
    // The state as JSON (the literal null without a timer); nothing before activation.
    std::optional<Data> handOff() override;

    const std::shared_ptr<Countdown>& countdown() const { return countdown_; }

    // The state in the handed-off data, else the stored one; nothing when neither reads.
    static std::optional<CountdownSaved> restore(PluginScope& scope);

private:
    std::shared_ptr<Countdown> countdown_;
};

}  // namespace vexo::hourglass
