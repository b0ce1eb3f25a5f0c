#pragma once

// `Countdown`: the one countdown timer, as an observable model. A running timer keeps its end as
// an absolute wall-clock instant, so sleep, reloads and restarts neither lose nor add time; a
// paused one keeps its seconds left. The model does not tick: it arms one wall-clock alarm on the
// main loop for the end and fires there, playing the configured sound. Every change of the state
// is handed to `save`. Views read `state` and call the operations.
//
// Held through std::shared_ptr (the alarm and the dialog hold it weakly). Main thread only.

#include "Countdown/CountdownSaved.h"

#include "Runtime/Observable.h"
#include "Runtime/Off.h"
#include "UI/Services/Dialogs.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::hourglass {

class Countdown : public std::enable_shared_from_this<Countdown> {
    struct Key {};

public:
    using Phase = CountdownPhase;
    using Saved = CountdownSaved;

    // What the model asks of its plug-in.
    struct Hooks {
        // Called with the new state after every change of it (nothing: the timer was cleared).
        std::function<void(const std::optional<Saved>&)> save;
        // The name of the sound to play, asked at each firing.
        std::function<std::string()> sound;
        // Plays the named sound; false when there is none of that name or it could not play.
        std::function<bool(const std::string&)> play;
        std::function<void()> beep;
        // Shows the alert and calls back with the answer (never, when it is taken away).
        std::function<void(ui::Alert, std::function<void(ui::AlertAnswer)>)> ask;
    };

    // The whole minute counts the menus and the tab offer, in order.
    static constexpr std::array<int, 4> presets{5, 15, 30, 60};

    // Assigns `restored` as any change would (so a present one is saved once), then arms the
    // alarm: a restored running timer whose end has passed fires here.
    static std::shared_ptr<Countdown> make(std::optional<Saved> restored, Hooks hooks);
    Countdown(Key, Hooks hooks);
    ~Countdown();
    Countdown(const Countdown&) = delete;
    Countdown& operator=(const Countdown&) = delete;

    // The state; nothing means no timer. Reading it in a view body makes the view follow it.
    const std::optional<Saved>& state() const { return state_.get(); }
    // Stores the state; only a different one notifies and is saved. Arms nothing.
    void setState(std::optional<Saved> state);
    const std::optional<Saved>& saved() const { return state(); }
    bool running() const;
    bool paused() const;
    bool fired() const;

    // (Re)arms the alarm for the state: at the end of a running timer, at once when it has passed.
    void schedule();
    // Disarms the alarm; the state stays.
    void stop();

    // A new running timer of `minutes`, replacing any; an empty label is no label.
    void start(double minutes, std::optional<std::string> label = std::nullopt);
    void pause();
    void resume();
    void add(double minutes);
    void cancel();

    // Seconds left at `at`, never negative.
    double remaining(base::Date at) const;
    double remaining() const;
    // Where a view that shows the time left starts its one-second redraws: whole seconds before a
    // running timer's end, at or before `at`, so the shown time changes the moment the seconds
    // left (rounded up) do and reads 0:00 at the end; `at` itself for a timer that does not run.
    base::Date redrawsFrom(base::Date at) const;
    // "m:ss" below an hour, else "h:mm:ss", of the seconds rounded up; the seconds are clamped to
    // 0 ... 2^53 first, and what is not a number counts as 0.
    static std::string format(double seconds);

    // Asks for minutes and a label, and starts that timer when the answer is "Start" with a number
    // of minutes `parseMinutes` accepts.
    void askCustom();
    // The minutes of the dialog's text: trimmed of spaces and tabs, "," read as ".", one leading
    // "+" allowed; nothing unless the whole text is a number above 0 and at most 10,000,000.
    static std::optional<double> parseMinutes(std::string_view text);

private:
    void fire();
    base::Date now() const;

    Hooks hooks_;
    rt::Observable<std::optional<Saved>> state_;
    rt::Off alarm_;
};

}  // namespace vexo::hourglass
