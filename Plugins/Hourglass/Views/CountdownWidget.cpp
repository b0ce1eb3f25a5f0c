// The toolbar widget's three looks, its menus and the fired look's spring.

#include "Views/CountdownWidget.h"

#include "Views/IslandButton.h"
#include "Views/ProgressRing.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Periodic.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <chrono>
#include <string>

namespace vexo::hourglass {

using namespace ui;
using namespace std::chrono_literals;

namespace {

Color primary() { return Color::system(SystemColor::label); }
Color secondary() { return Color::system(SystemColor::secondaryLabel); }
Color yellow() { return Color::system(SystemColor::systemYellow); }

}  // namespace

// Picks one of three looks from the state: `island` when fired, `idle` without a timer, `pill`
// while running or paused. Each has its own id, so a switch counts as one view leaving and another
// arriving, and the transitions apply. Running and paused share the pill, so pausing does not swap
// views.
View CountdownWidget::body() const {
    const std::optional<CountdownSaved>& state = countdown->state();
    bool fired = countdown->fired();
    bool reduceMotion = env().accessibilityReduceMotion;
    View look;
    if (fired) {
        // The island grows out of the toolbar's trailing side and fades away; with motion reduced it
        // only fades.
        Transition arrival = Transition::opacity();
        // The island grows from 0.4 of its size, anchored at the trailing edge, while it fades in.
        if (!reduceMotion) arrival = arrival.combined(Transition::scale(0.4, UnitPoint::trailing()));
        // Dereferencing is sound here because `fired()` is true only when there is a state. The
        // asymmetric pair uses the growth for arrival only; leaving is a plain fade.
        look = island(*state).id("island").transition(Transition::asymmetric(arrival, Transition::opacity()));
    } else if (!state) {
        look = idle().id("idle").transition(Transition::opacity());
    } else {
        look = pill().id("pill").transition(Transition::opacity());
    }
    std::optional<Animation> spring;
    if (!reduceMotion) spring = Animation::spring(0.42, 0.62);
    // The animation is tied to `fired`, so the spring plays when the timer finishes or leaves that
    // state, not when an idle widget turns into a pill. With motion reduced `spring` stays empty.
    return HStack({.alignment = VAlign::center, .spacing = 0}, {std::move(look)}).fixedSize().animation(spring, fired);
}

View CountdownWidget::idle() const {
    std::vector<View> items;
    // The entries come from the shared presets, so a change there reaches this menu. Each closure
    // copies the model's pointer and its own minute count, as it runs long after this loop has
    // ended.
    for (int minutes : Countdown::presets)
        items.push_back(Button(std::to_string(minutes) + " Minutes", [countdown = countdown, minutes] {
            countdown->start(minutes);
        }));
    items.push_back(Button("Custom\u2026", [countdown = countdown] { countdown->askCustom(); }));
    View icon = Symbol("timer")
                    .font(Font::system(13))
                    .foreground(secondary())
                    .frame({.width = 28, .height = 24})
                    .background(RoundedRectangle(6).fill(primary().opacity(hover.get() ? 0.07 : 0)))
                    .contentShape(Rectangle())
                    .onHover([hover = hover](bool inside) { hover.set(inside); });
    return Menu("Start a Timer", std::move(icon), std::move(items))
        .buttonStyle(ButtonStyle::plain())
        .help("Start a Timer")
        .accessibilityLabel("Start a Timer");
}

// Call only with a state present, as it is dereferenced unchecked; `body` comes here only after
// ruling out the fired and empty cases.
View CountdownWidget::pill() const {
    const CountdownSaved& state = *countdown->state();
    bool paused = countdown->paused();
    // A timer labelled "Tea" gives "Tea — paused" or "Tea — running"; without a label a fixed
    // phrase is used.
    std::string tooltip = state.label ? *state.label + " \u2014 " + (paused ? "paused" : "running")
                                      : (paused ? "Timer paused" : "Timer running");
    // The spoken text is made when the pill is built, outside the periodic part, so it does not
    // change with each second.
    std::string spoken = "Timer, " + Countdown::format(countdown->remaining(viewNow())) + " left" + (paused ? ", paused" : "");
    // Only the ring and the time redraw every second.
    View face = Periodic(countdown->redrawsFrom(viewNow()), 1s, [countdown = countdown, paused](base::Date date) {
        double remaining = countdown->remaining(date);
        // The state is read again at each redraw, because it may have been extended or cleared
        // since the closure was made.
        const std::optional<CountdownSaved>& shown = countdown->state();
        // The total is at least 1, which keeps the division below from dividing by zero for an
        // empty or missing duration. With 150 s left of 300 the ring gets 0.5.
        double total = shown && shown->duration > 1 ? shown->duration : 1;
        return HStack({.alignment = VAlign::center, .spacing = 5},
                      {View(ProgressRing{remaining / total, paused, 1.5}).frame({.width = 11, .height = 11}),
                       Text(Countdown::format(remaining))
                           .font(Font::system(11.5, FontWeight::medium))
                           .monospacedDigit()
                           .foreground(paused ? secondary() : primary())});
    });
    View label = std::move(face)
                     .padding(Edges::horizontal, 8)
                     .frame({.height = 22})
                     .background(Capsule().fill(primary().opacity(hover.get() ? 0.12 : 0.08)))
                     .contentShape(Capsule())
                     .onHover([hover = hover](bool inside) { hover.set(inside); });
    std::vector<View> items;
    // The menu offers only the direction that applies; the operations also check the phase
    // themselves, so a menu left open while the timer fires does no harm.
    if (paused)
        items.push_back(Button("Resume", [countdown = countdown] { countdown->resume(); }));
    else
        items.push_back(Button("Pause", [countdown = countdown] { countdown->pause(); }));
    items.push_back(Button("Add 5 Minutes", [countdown = countdown] { countdown->add(5); }));
    items.push_back(Button("Cancel Timer", [countdown = countdown] { countdown->cancel(); }));
    return Menu("Timer", std::move(label), std::move(items))
        .buttonStyle(ButtonStyle::plain())
        .help(std::move(tooltip))
        .accessibilityLabel(std::move(spoken));
}

// The look of a finished timer. "+5 min" calls `add`, which for a fired timer starts a new
// five-minute run with the same label, so the pill returns; "Dismiss" clears the state and leads
// back to the idle icon.
View CountdownWidget::island(const CountdownSaved& state) const {
    std::string title = state.label ? *state.label + " \u00b7 Done" : "Done";
    View symbol = Symbol("timer").font(Font::system(12, FontWeight::semibold)).foreground(yellow());
    // The bounce is keyed to `fired()` and is left out altogether when motion is reduced.
    if (!env().accessibilityReduceMotion) symbol = std::move(symbol).symbolEffect(SymbolEffect::bounce(3), countdown->fired());
    // The title is held to one line because the island has a fixed width of 250, which it shares
    // with the symbol and two buttons.
    return HStack({.alignment = VAlign::center, .spacing = 8},
                  {std::move(symbol),
                   Text(std::move(title)).font(Font::system(12, FontWeight::semibold)).lineLimit(1), Spacer(6),
                   Button("+5 min", [countdown = countdown] { countdown->add(5); }).buttonStyle(IslandButton{false}),
                   Button("Dismiss", [countdown = countdown] { countdown->cancel(); }).buttonStyle(IslandButton{true})})
        .padding(EdgeInsets{.leading = 11, .trailing = 3})
        .frame({.width = 250, .height = 26})
        .background(Capsule().fill(Color::system(SystemColor::windowBackground)))
        .overlay(Capsule().strokeBorder(yellow().opacity(0.5), 1))
        .accessibilityContainer("Timer done");
}

}  // namespace vexo::hourglass
