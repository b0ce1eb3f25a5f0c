// The countdown model: its state, its one alarm, its firing and its operations.

#include "Countdown/Countdown.h"

#include "Kit/MainThread.h"

#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vexo::hourglass {

namespace {

// A timer this close to its end when the alarm fires has run out; the alarm is never early by
// more than this.
constexpr double firingSlack = 0.5;

// `date` moved by `seconds`, held at the last date the type holds rather than overflowing.
base::Date later(base::Date date, double seconds) {
    // The conversion gives no value for a date out of range; the sign of `seconds` then tells
    // which end was overrun, so a negative shift is held at the earliest date and any other at the
    // latest.
    std::optional<base::Date> moved = base::dateFromReferenceSeconds(base::secondsSinceReferenceDate(date) + seconds);
    return moved.value_or(seconds < 0 ? base::Date::min() : base::Date::max());
}

// The most minutes the dialog starts: about nineteen years.
constexpr double mostMinutes = 10'000'000;

// Strips spaces and tabs only; the result is a view into `text`, so it must not outlive it.
std::string_view trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    // Blank text must leave here: `first` would be npos, and `substr` throws for a start past the
    // end.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Signed: negative once `to` has passed. `remaining` clamps that to 0, while `redrawsFrom` uses
// the sign.
double secondsBetween(base::Date from, base::Date to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::shared_ptr<Countdown> Countdown::make(std::optional<Saved> restored, Hooks hooks) {
    // The private `Key` leaves this as the one way to build a model, so a shared_ptr always owns
    // it. `schedule` needs that for `weak_from_this`, which is why arming happens here and not in
    // the constructor.
    auto countdown = std::make_shared<Countdown>(Key{}, std::move(hooks));
    countdown->setState(std::move(restored));
    countdown->schedule();
    return countdown;
}

Countdown::Countdown(Key, Hooks hooks) : hooks_(std::move(hooks)) {}

Countdown::~Countdown() { stop(); }

void Countdown::setState(std::optional<Saved> state) {
    // An equal state ends here, so repeating an operation that changes nothing, such as cancelling
    // twice, causes no second save.
    if (!state_.set(std::move(state))) return;
    if (hooks_.save) hooks_.save(state_.peek());
}

bool Countdown::running() const {
    return state() && std::holds_alternative<Running>(state()->phase);
}

bool Countdown::paused() const {
    return state() && std::holds_alternative<Paused>(state()->phase);
}

bool Countdown::fired() const {
    return state() && std::holds_alternative<Fired>(state()->phase);
}

base::Date Countdown::now() const { return MainThread::loop().clock().wallNow(); }

void Countdown::schedule() {
    // Disarming first keeps at most one alarm alive, however often this is called. It also lets
    // each operation end with `schedule`: for a paused, fired or cleared state the early returns
    // below leave the alarm off.
    stop();
    const std::optional<Saved>& state = state_.peek();
    if (!state) return;
    const auto* running = std::get_if<Running>(&state->phase);
    if (!running) return;
    // A passed end fires on the loop's next turn: never inside the operation that armed it.
    alarm_ = MainThread::loop().at(std::max(now(), running->end), [weak = weak_from_this()] {
        // The weak pointer means a pending alarm does not keep the model alive, and does nothing
        // once the model is gone.
        if (auto self = weak.lock()) self->fire();
    });
}

void Countdown::stop() {
    // `alarm_` is emptied before the old alarm is called off, so a second `stop` finds nothing to
    // do.
    if (rt::Off alarm = std::exchange(alarm_, {})) alarm();
}

void Countdown::fire() {
    assert(MainThread::loop().isLoopThread());
    // This alarm is spent, so its handle is dropped without being called; otherwise the `schedule`
    // below would try to call it off.
    alarm_ = {};
    const std::optional<Saved>& state = state_.peek();
    const auto* running = state ? std::get_if<Running>(&state->phase) : nullptr;
    if (!running) return;
    // The end is a wall-clock instant, so the alarm is checked against the clock again. With 0.3 s
    // left the timer counts as run out; with 60 s left, as after the clock was set back, it is
    // armed anew.
    if (secondsBetween(now(), running->end) > firingSlack) {
        schedule();
        return;
    }
    // A copy, because `state` and `running` point into the stored value that `setState` replaces.
    // It keeps the label, which the finished look still shows.
    Saved done = *state;
    done.phase = Fired{};
    // The fired state is stored and saved before any sound hook runs, so those hooks already find
    // the timer finished.
    setState(std::move(done));
    std::string name = hooks_.sound ? hooks_.sound() : std::string();
    // The beep is the fallback both for a missing `play` hook and for one that returns false.
    if (!(hooks_.play && hooks_.play(name)) && hooks_.beep) hooks_.beep();
}

void Countdown::start(double minutes, std::optional<std::string> label) {
    if (label && label->empty()) label.reset();
    double seconds = minutes * 60;
    // Five minutes give a duration of 300 and an end 300 seconds from now. The duration is kept
    // beside the end as the whole against which progress is measured.
    setState(Saved{std::move(label), seconds, Running{later(now(), seconds)}});
    schedule();
}

void Countdown::pause() {
    const std::optional<Saved>& state = state_.peek();
    if (!state || !std::holds_alternative<Running>(state->phase)) return;
    Saved paused = *state;
    // The time left has to be worked out while the stored phase is still `Running`. An end 90 s
    // away becomes `Paused{90}`, and one already passed becomes `Paused{0}`. The duration stays,
    // so progress does not jump.
    paused.phase = Paused{remaining(now())};
    setState(std::move(paused));
    schedule();
}

void Countdown::resume() {
    const std::optional<Saved>& state = state_.peek();
    const auto* paused = state ? std::get_if<Paused>(&state->phase) : nullptr;
    if (!paused) return;
    Saved running = *state;
    // The end is counted afresh from now, so the length of the pause does not matter: 90 s left
    // gives an end 90 s from this moment.
    running.phase = Running{later(now(), paused->remaining)};
    setState(std::move(running));
    schedule();
}

// Extends a running or paused timer without changing its phase; with no timer, or a fired one, it
// starts a new run of `minutes`.
void Countdown::add(double minutes) {
    double seconds = minutes * 60;
    const std::optional<Saved>& state = state_.peek();
    if (!state) {
        setState(Saved{std::nullopt, seconds, Running{later(now(), seconds)}});
    } else {
        Saved longer = *state;
        if (auto* running = std::get_if<Running>(&longer.phase)) {
            running->end = later(running->end, seconds);
            // The duration grows with the end, so the share left stays in proportion: 120 s left
            // of 300 plus five minutes becomes 420 of 600.
            longer.duration += seconds;
        } else if (auto* paused = std::get_if<Paused>(&longer.phase)) {
            paused->remaining += seconds;
            longer.duration += seconds;
        } else {
            // A fired timer has nothing left to extend, so the added time becomes the whole new
            // run. The label is carried over from the copy.
            longer.phase = Running{later(now(), seconds)};
            longer.duration = seconds;
        }
        setState(std::move(longer));
    }
    schedule();
}

void Countdown::cancel() {
    setState(std::nullopt);
    schedule();
}

// Goes through `state()`, so a view body that shows the time left also follows the state. A fired
// or absent timer has 0 left.
double Countdown::remaining(base::Date at) const {
    const std::optional<Saved>& state = this->state();
    if (!state) return 0;
    if (const auto* running = std::get_if<Running>(&state->phase))
        return std::max(0.0, secondsBetween(at, running->end));
    if (const auto* paused = std::get_if<Paused>(&state->phase)) return paused->remaining;
    return 0;
}

double Countdown::remaining() const { return remaining(now()); }

base::Date Countdown::redrawsFrom(base::Date at) const {
    const std::optional<Saved>& state = this->state();
    const auto* running = state ? std::get_if<Running>(&state->phase) : nullptr;
    if (!running) return at;
    // With 10.3 s left the start is 11 s before the end, 0.7 s before `at`, and one-second steps
    // from there land exactly on the end. For an end passed 2.5 s ago, the rounded -2 gives a
    // start 2 s after the end, still before `at`.
    return later(running->end, -std::ceil(secondsBetween(at, running->end)));
}

std::string Countdown::format(double seconds) {
    // 2^53: every whole number up to it is a double, and its seconds fit a 64-bit integer.
    constexpr double largest = 9007199254740992.0;
    // NaN is sorted out first, since `clamp` would let it through and converting it to an integer
    // is undefined. Rounding up shows 0.2 s as 0:01, so 0:00 appears only when no time is left.
    double clamped = std::isnan(seconds) ? 0 : std::clamp(std::ceil(seconds), 0.0, largest);
    auto s = static_cast<std::int64_t>(clamped);
    char text[48];
    // The form is chosen after rounding, so 3599.5 s becomes 3600 and reads 1:00:00, not 60:00.
    if (s < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

std::optional<double> Countdown::parseMinutes(std::string_view text) {
    std::string number(trimmed(text));
    std::replace(number.begin(), number.end(), ',', '.');
    std::string_view digits = number;
    // `from_chars` does not accept a leading plus sign, so it is taken off here. A minus sign is
    // parsed, and the result is refused by the range check.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    double minutes = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), minutes);
    // `from_chars` stops at the first character it cannot use, so the end is compared too: "1,5"
    // reads as 1.5, but "5 min" is refused.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // `from_chars` also reads "inf" and "nan". NaN would pass both comparisons, so finiteness is
    // tested separately.
    if (!std::isfinite(minutes) || minutes <= 0 || minutes > mostMinutes) return std::nullopt;
    return minutes;
}

void Countdown::askCustom() {
    if (!hooks_.ask) return;
    ui::Alert alert{.message = "Start Timer",
                    .informative = "Minutes, and a label if you like.",
                    .buttons = {"Start", "Cancel"},
                    .textFields = {{.placeholder = "Minutes"}, {.placeholder = "Label (optional)"}}};
    hooks_.ask(std::move(alert), [weak = weak_from_this()](ui::AlertAnswer answer) {
        auto self = weak.lock();
        // Button 0 is "Start" and the texts come in field order, so reordering the lists above
        // means changing these indexes.
        if (!self || answer.button != 0 || answer.texts.size() < 2) return;
        // An unacceptable number starts nothing and leaves the current timer as it is.
        if (std::optional<double> minutes = parseMinutes(answer.texts[0]))
            self->start(*minutes, std::string(trimmed(answer.texts[1])));
    });
}

}  // namespace vexo::hourglass
