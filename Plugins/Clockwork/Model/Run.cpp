// Run records: the overall state, the duration and its short text.

#include "Model/Run.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vexo::clockwork {

Run Run::make(std::optional<UUID> id, Date date, bool scheduled) {
    Run run;
    run.id = id ? *id : UUID::random();
    run.date = date;
    run.scheduled = scheduled;
    return run;
}

// Once the run has ended, the `failed` flag alone decides and the steps' own states are not looked
// at. Before that, one waiting step outweighs any number of running ones, and a run with no steps
// yet counts as running.
Run::State Run::status() const {
    if (ended) return failed ? State::failed : State::done;
    for (const Step& step : steps)
        if (step.state == State::waiting) return State::waiting;
    return State::running;
}

std::string Run::duration(Date now) const {
    Date end = ended.value_or(now);
    return span(std::chrono::duration<double>(end - date).count());
}

std::string Run::span(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 gives "1m 0s" and not "60s". The cap keeps
    // the cast below within the range of long long.
    double rounded = std::min(std::round(seconds), 1e15);  // halves away from zero; dates differ by less
    long long whole = rounded > 0 ? static_cast<long long>(rounded) : 0;
    if (whole < 60) return std::to_string(whole) + "s";
    if (whole < 3600) return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
    // Leftover seconds are cut, not rounded: 7199 gives "1h 59m".
    return std::to_string(whole / 3600) + "h " + std::to_string(whole % 3600 / 60) + "m";
}

std::string_view toString(Run::State state) {
    switch (state) {
    case Run::State::running: return "running";
    case Run::State::waiting: return "waiting";
    case Run::State::done: return "done";
    case Run::State::failed: return "failed";
    }
    return {};
}

}  // namespace vexo::clockwork

namespace vexo {

template <>
std::optional<clockwork::Run::State> fromString<clockwork::Run::State>(std::string_view text) {
    using S = clockwork::Run::State;
    // The match is exact, case included.
    for (S state : {S::running, S::waiting, S::done, S::failed})
        if (clockwork::toString(state) == text) return state;
    return std::nullopt;
}

}  // namespace vexo
