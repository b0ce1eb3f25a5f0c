// The timer tab's dial and buttons.

#include "Views/TimerPanel.h"

#include "Views/ProgressRing.h"

#include "UI/ButtonStyle.h"
#include "UI/Periodic.h"
#include "UI/Views.h"

#include <chrono>
#include <vector>

namespace vexo::hourglass {

using namespace ui;
using namespace std::chrono_literals;

namespace {

// The platform's callout text style.
constexpr double calloutSize = 12;

// Builds the timer tab from one shared Countdown. The dial sits inside a Periodic and recomputes
// its ring, time and caption from the date of each tick, while the buttons are chosen once per
// body() from the phase at that moment. A press goes straight to the model's operations, and the
// closures share ownership of the model, so they stay usable after body() returns.
View dial(const std::shared_ptr<Countdown>& countdown) {
    return Periodic(countdown->redrawsFrom(viewNow()), 1s, [countdown](base::Date date) {
        const std::optional<CountdownSaved>& state = countdown->state();
        double remaining = countdown->remaining(date);
        // The floor of 1 keeps the division below away from zero: 184.5 s left of 300 gives 0.615,
        // while a 0.6 s timer is measured against 1.
        double total = state && state->duration > 1 ? state->duration : 1;
        double fraction = state ? remaining / total : 0;
        std::string time = state ? Countdown::format(remaining) : "\u2014:\u2014";
        std::string caption = TimerPanel::caption(state);
        // Joined before the two strings are moved into their Text views, since a moved-from string
        // can no longer be relied on for its content.
        std::string spoken = time + ", " + caption;
        return ZStack({View(ProgressRing{fraction, countdown->paused(), 6}),
                       VStack({.alignment = HAlign::center, .spacing = 4},
                              {Text(std::move(time)).font(Font::system(44, FontWeight::light)).monospacedDigit(),
                               Text(std::move(caption))
                                   .font(Font::system(calloutSize))
                                   .foreground(Color::system(SystemColor::secondaryLabel))})})
            .frame({.width = 220, .height = 220})
            .accessibilityContainer(std::move(spoken));
    });
}

View buttons(const std::shared_ptr<Countdown>& countdown) {
    std::vector<View> row;
    // A fired timer counts like none here, so a new one can be started without cancelling first.
    if (!countdown->state() || countdown->fired()) {
        for (int minutes : Countdown::presets)
            row.push_back(Button(std::to_string(minutes) + " min", [countdown, minutes] { countdown->start(minutes); }));
    } else {
        // Read once and captured, so the action matches the title the button was drawn with.
        bool paused = countdown->paused();
        row.push_back(Button(paused ? "Resume" : "Pause",
                             [countdown, paused] {
                                 if (paused)
                                     countdown->resume();
                                 else
                                     countdown->pause();
                             })
                          .keyboardShortcut({KeyEquivalent::space(), EventModifiers::none}));
        row.push_back(Button("+5 min", [countdown] { countdown->add(5); }));
        row.push_back(Button([countdown] { countdown->cancel(); }, Text("Cancel"), ButtonRole::cancel));
    }
    return HStack({.alignment = VAlign::center, .spacing = 8}, std::move(row));
}

}  // namespace

std::string TimerPanel::caption(const std::optional<CountdownSaved>& state) {
    if (!state) return "No timer";
    // Without a label the plain word stands alone; with one the suffix follows it, so a paused
    // "Tea" reads "Tea · Paused" and a running one, whose suffix is empty, just "Tea".
    auto titled = [&](const char* plain, const char* suffix) {
        return state->label ? *state->label + suffix : std::string(plain);
    };
    if (std::holds_alternative<Running>(state->phase)) return titled("Running", "");
    if (std::holds_alternative<Paused>(state->phase)) return titled("Paused", " \u00b7 Paused");
    return titled("Done", " \u00b7 Done");
}

View TimerPanel::body() const {
    return VStack({.alignment = HAlign::center, .spacing = 22}, {dial(countdown), buttons(countdown)})
        .padding(32)
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace vexo::hourglass
