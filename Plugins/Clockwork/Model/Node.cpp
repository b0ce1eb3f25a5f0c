// Steps: making one with its kind's defaults, its display name, typed reads of its values and what
// a watching trigger watches.

#include "Model/Node.h"

#include "Kit/URL.h"

#include "Base/LocalCalendar.h"
#include "Base/UserFolders.h"

#include <algorithm>
#include <chrono>

namespace vexo::clockwork {

namespace {

// An hour after `now`, then on to the start of the next hour unless its minute is already 0.
Date defaultOnceDate(Date now) {
    // At 14:20 this gives 15:20, and the steps below move it on to 16:00.
    Date later = now + std::chrono::hours(1);
    base::LocalZone zone;
    base::LocalTime local = zone.at(later);
    if (local.minute == 0) return later;
    base::CivilDay day = local.day;
    int hour = local.hour + 1;
    // From 22:30 the hour comes to 24, which becomes hour 0 of the next day.
    if (hour == 24) {
        day = base::addDays(day, 1);
        hour = 0;
    }
    // If the zone yields no date for that wall time, the plain hour-later instant is used.
    return zone.date(day, hour, 0, 0).value_or(later);
}

// Looks for space, tab, line feed and carriage return only; `watching` uses it to turn away a feed
// URL before parsing it.
bool hasWhiteSpace(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

// The keys are input port ids from the catalogue. Kinds not listed start with no values, and
// listed ones may leave ports out (a feed has no "url" yet), so readers must cope with a missing
// key.
NodeValues defaults(NodeKind kind, Date now) {
    using V = NodeValue;
    switch (kind) {
    case NodeKind::once: return {{"at", V::date(defaultOnceDate(now))}};
    case NodeKind::hourly: return {{"at", V::number(0)}};
    // 540 is a minute of the day, 9 * 60, so 09:00; days 2 to 6 are Monday to Friday.
    case NodeKind::weekly: return {{"at", V::number(540)}, {"days", V::days({2, 3, 4, 5, 6})}};
    case NodeKind::feed: return {{"every", V::number(10)}};
    case NodeKind::github: return {{"event", V::text("issueOpened")}, {"every", V::number(5)}};
    case NodeKind::folder: return {{"path", V::text(base::homeFolder().string())}};
    case NodeKind::agent: return {{"agent", V::text("claude")}};
    case NodeKind::check: return {{"test", V::text("notEmpty")}};
    case NodeKind::idle: return {{"days", V::number(30)}};
    case NodeKind::clear: return {{"folders", V::text("target node_modules")}};
    default: return {};
    }
}

Node Node::make(Kind kind, Point at, NodeValues values, Date now) {
    Node node;
    node.id = UUID::random();
    node.kind = kind;
    node.setPosition(at);
    node.values = defaults(kind, now);
    // Runs after the defaults so that given values win: a weekly step made with only "at" = 600
    // keeps the default days and starts at 10:00.
    for (auto& [key, value] : values) node.values.insert_or_assign(key, std::move(value));
    return node;
}

// A title that is present but empty still counts as a title.
std::string Node::name() const { return title ? *title : std::string(clockwork::name(kind)); }

std::string Node::shownName() const {
    // A week trigger on every day is what the simple form calls Daily, and on Monday to Friday
    // Weekdays: shown so, not as "Every Week".
    if (!title && kind == Kind::weekly)
        if (auto found = values.find("days"); found != values.end())
            if (const NodeValue::Days* days = found->second.asDays()) {
                // Days are an ordered set, so the order in which they were chosen does not affect
                // these comparisons. Other selections fall through to `name`.
                if (*days == NodeValue::Days{1, 2, 3, 4, 5, 6, 7}) return "Every Day";
                if (*days == NodeValue::Days{2, 3, 4, 5, 6}) return "Weekdays";
            }
    return name();
}

std::string Node::text(std::string_view key) const {
    auto found = values.find(key);
    if (found == values.end()) return {};
    const std::string* value = found->second.asText();
    return value ? *value : std::string();
}

// A value of another form gives the fallback too, so callers cannot tell it from a missing one.
std::int64_t Node::number(std::string_view key, std::int64_t fallback) const {
    auto found = values.find(key);
    if (found == values.end()) return fallback;
    const std::int64_t* value = found->second.asNumber();
    return value ? *value : fallback;
}

std::optional<std::string> Node::watching() const {
    if (kind == Kind::github) {
        std::string repo = text("repo");
        if (repo.empty()) return std::nullopt;
        return repo;
    }
    if (kind == Kind::feed) {
        std::string address = text("url");
        // The address must be free of white space and have both a scheme and a host; a half-typed
        // one counts as watching nothing.
        if (address.empty() || hasWhiteSpace(address)) return std::nullopt;
        URL url(address);
        if (url.scheme().empty()) return std::nullopt;
        std::string host = url.host();
        if (host.empty()) return std::nullopt;
        return host;
    }
    return std::nullopt;
}

}  // namespace vexo::clockwork
