#pragma once

// The short duration texts beside runs and jobs: "42s", "3m 7s", "2h 15m". Pure functions, any
// thread.

#include "Base/Dates.h"

#include <optional>
#include <string>

namespace vexo::conveyor {

// The whole seconds from `start` to `end`, truncated toward zero and never below zero: up to 59
// "<s>s", up to 3599 "<m>m <s>s", beyond "<h>h <m>m" (hours not capped, seconds dropped). Any two
// dates give a text: the difference is taken in whole seconds, which no two dates overflow.
std::string span(base::Date start, base::Date end);

// The span from `from` to `to`, or to `now` while `to` is absent; nothing without a start.
std::optional<std::string> elapsed(std::optional<base::Date> from, std::optional<base::Date> to, base::Date now);

}  // namespace vexo::conveyor
