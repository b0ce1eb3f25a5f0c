#pragma once

// A step of an automation (`Node`), its stored values (`NodeValue`) and a wire between two steps'
// ports (`Edge`): plain values, copied whole, that refer to steps only by id and to ports only by
// their ids. Nothing here checks that a wire's ends or a step's values fit the catalogue; a lookup
// that names nothing finds nothing. Any thread.

#include "Model/NodeKind.h"

#include "Kit/Forward.h"

#include "Base/Uuid.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace vexo::base {
class LocalZone;
}

namespace vexo::clockwork {

// A value typed into a port's inline field: a text, a date, a whole number or a set of weekday
// numbers (1 = Sunday ... 7 = Saturday).
class NodeValue {
public:
    using Days = std::set<std::int64_t>;

    static NodeValue text(std::string text) { return NodeValue(std::move(text)); }
    static NodeValue date(Date date) { return NodeValue(date); }
    static NodeValue number(std::int64_t number) { return NodeValue(number); }
    static NodeValue days(Days days) { return NodeValue(std::move(days)); }

    // The payload of that form; null for the other forms.
    const std::string* asText() const { return std::get_if<std::string>(&value_); }
    const Date* asDate() const { return std::get_if<Date>(&value_); }
    const std::int64_t* asNumber() const { return std::get_if<std::int64_t>(&value_); }
    const Days* asDays() const { return std::get_if<Days>(&value_); }

    friend bool operator==(const NodeValue&, const NodeValue&) = default;

private:
    using Storage = std::variant<std::string, Date, std::int64_t, Days>;
    explicit NodeValue(Storage value) : value_(std::move(value)) {}
    Storage value_;
};

// A step's values keyed by port id; keys the kind does not know are kept as they are.
using NodeValues = std::map<std::string, NodeValue, std::less<>>;

struct Node {
    using Kind = NodeKind;
    using Value = NodeValue;
    using Port = NodePort;
    using Flow = NodeFlow;
    using Field = NodeField;
    using Category = NodeCategory;
    using Test = NodeTest;

    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    UUID id;
    Kind kind = Kind::manual;
    std::optional<std::string> title;  // absent: shown under its kind's name
    double x = 0;
    double y = 0;
    NodeValues values;

    // A new step: a fresh id, no title, and the kind's defaults (at `now`) with every given value
    // added, a given value replacing a default under the same key.
    static Node make(Kind kind, Point at, NodeValues values, Date now);

    Point position() const { return {x, y}; }
    void setPosition(Point point) {
        x = point.x;
        y = point.y;
    }
    // The title when present, else the kind's name.
    std::string name() const;
    // The name as the step editor and the detail show it: `name`, but a week trigger on every day
    // or on weekdays by that schedule.
    std::string shownName() const;
    // The text under the key; "" when missing or of another form.
    std::string text(std::string_view key) const;
    // The number under the key; the fallback when missing or of another form.
    std::int64_t number(std::string_view key, std::int64_t fallback) const;
    // What a watching trigger watches: a GitHub step's non-empty "repo", a Feed step's URL host.
    std::optional<std::string> watching() const;
    // The first due time strictly after `after` of a schedule trigger (Model/DueTimes.cpp); nothing
    // for other kinds. The first form reads the zone afresh.
    std::optional<Date> due(Date after) const;
    std::optional<Date> due(Date after, const base::LocalZone& zone) const;

    friend bool operator==(const Node&, const Node&) = default;
};

// The values a new step of the kind starts with: At a Time's date an hour after `now` moved on to
// the next whole hour, Folder's path the home folder.
NodeValues defaults(NodeKind kind, Date now);

struct Edge {
    struct End {
        UUID node;
        std::string port;
        friend auto operator<=>(const End&, const End&) = default;
    };

    End from;  // the step and output port the wire leaves
    End to;    // the step and input port it enters

    friend auto operator<=>(const Edge&, const Edge&) = default;
};

}  // namespace vexo::clockwork
