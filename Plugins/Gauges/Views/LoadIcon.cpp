// The icon, its hover delay, its accessibility element and the card's popover.

#include "Views/LoadIcon.h"

#include "Views/Gauges.h"
#include "Views/LoadCard.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "UI/ButtonStyle.h"
#include "UI/Presentations.h"
#include "UI/Views.h"

#include <chrono>

namespace gauges {

using namespace vexo::ui;

namespace {

// Applies to hovering only; a click changes the card's state without waiting.
constexpr auto openDelay = std::chrono::milliseconds(300);

}  // namespace

View LoadIcon::body() const {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    // The closures below capture these copies rather than `this`, since the delayed one can run
    // after this LoadIcon value is gone. What they set through a copy has to reach the same state
    // that `open.binding()` gives the popover.
    const State<bool> inside = hovering;
    const State<bool> shown = open;
    const std::string label = std::string(vexo::name(reading.resource)) + " " + std::string(vexo::word(reading.level)) +
                              ": " + reading.detail;
    View icon = Button([shown] { shown.set(!shown.get()); },
                       Symbol(Gauges::symbol(reading.resource))
                           .font(Font::system(13))
                           .foreground(Gauges::color(reading.level, theme))
                           .frame({.width = 26, .height = 24})
                           .contentShape(Rectangle()))
                    .buttonStyle(ButtonStyle::plain())
                    .accessibilityLabel(label)
                    .onHover([inside, shown](bool entered) {
                        // Clearing `inside` disarms a timer still waiting, and clearing `shown`
                        // closes a card already open. Without the first, a pointer merely crossing
                        // the icon would open the card after it had left.
                        if (!entered) {
                            inside.set(false);
                            shown.set(false);
                            return;
                        }
                        inside.set(true);
                        // Not cancelled on leaving: it opens only if the pointer is still inside.
                        vexo::MainThread::loop().after(openDelay, [inside, shown] {
                            if (inside.get()) shown.set(true);
                        });
                    });
    // The builder owns copies of the reading, the monitor handle and the theme, so it does not
    // depend on this LoadIcon. The theme is handed on explicitly because LoadCard looks it up in
    // its own environment.
    return popover(std::move(icon), open.binding(), [reading = reading, monitor = monitor, theme] {
        const std::optional<MachineLoadSample>& latest = monitor->latest.get();
        std::optional<MachineLoadSample::Level> now;
        // `now` stays empty without a latest sample or when that sample lacks this resource;
        // LoadCard then leaves out its held line.
        if (latest)
            if (std::optional<MachineLoadSample::Reading> same = latest->reading(reading.resource)) now = same->level;
        return View(LoadCard{reading, now, latest}).environment(vexo::vexoAppearance, theme);
    });
}

}  // namespace gauges
