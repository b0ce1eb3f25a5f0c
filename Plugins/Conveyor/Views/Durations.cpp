// Duration texts.

#include "Views/Durations.h"

#include <cstdint>

namespace vexo::conveyor {

std::string span(base::Date start, base::Date end) {
    // The two counts apart may not fit the clock's own 64-bit count: take them apart as 128 bits,
    // then whole seconds, which fit 64 bits for any two dates.
    using Ticks = base::Date::duration;
    static_assert(Ticks::period::num == 1, "the clock counts fractions of a second");
    const __int128 ticks = static_cast<__int128>(end.time_since_epoch().count()) -
                           static_cast<__int128>(start.time_since_epoch().count());
    const __int128 perSecond = Ticks::period::den / Ticks::period::num;
    const __int128 whole = ticks / perSecond;  // truncated toward zero
    const std::int64_t seconds = whole < 0 ? 0 : static_cast<std::int64_t>(whole);
    if (seconds <= 59) return std::to_string(seconds) + "s";
    if (seconds <= 3599) return std::to_string(seconds / 60) + "m " + std::to_string(seconds % 60) + "s";
    return std::to_string(seconds / 3600) + "h " + std::to_string(seconds % 3600 / 60) + "m";
}

std::optional<std::string> elapsed(std::optional<base::Date> from, std::optional<base::Date> to, base::Date now) {
    if (!from) return std::nullopt;
    return span(*from, to.value_or(now));
}

}  // namespace vexo::conveyor
