#pragma once

// Small builders the plug-in's tests share: dates from text, steps and automations of a few kinds,
// and a zone and locale fixed for one test.

#include "Model/Automation.h"
#include "Model/Run.h"

#include "Base/DateText.h"
#include "Base/Dates.h"

#include "TestSupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vexo::clockwork {
// Run records under a name that GoogleTest's Test::Run does not hide inside test bodies.
using RunRecord = Run;
}  // namespace vexo::clockwork

namespace vexo::clockwork::testing {

// "2026-03-29T02:30:00Z" as a date; a test's own text, so it always reads.
inline Date at(std::string_view iso) {
    std::optional<Date> date = base::parseISO8601(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date{});
}

inline Node step(NodeKind kind, NodeValues values = {}, Date now = Date{}) {
    return Node::make(kind, {0, 0}, std::move(values), now);
}

inline Node hourly(std::int64_t minute) { return step(NodeKind::hourly, {{"at", NodeValue::number(minute)}}); }

inline Node weekly(std::int64_t minuteOfDay, NodeValue::Days days) {
    return step(NodeKind::weekly, {{"at", NodeValue::number(minuteOfDay)}, {"days", NodeValue::days(std::move(days))}});
}

inline Node once(Date date) { return step(NodeKind::once, {{"at", NodeValue::date(date)}}); }

inline Automation automationOf(std::vector<Node> nodes, Date settled, std::string name = "Nightly") {
    return Automation::make(std::move(name), std::move(nodes), {}, settled);
}

// The zone (TZ) and ICU locale of one test.
struct Place {
    explicit Place(std::string zone, std::string locale = "en_US") : zone_("TZ", std::move(zone)), locale_(locale) {}

private:
    vexo::testing::ScopedEnvironment zone_;
    base::LocaleForTesting locale_;
};

}  // namespace vexo::clockwork::testing
