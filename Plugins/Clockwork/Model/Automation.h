#pragma once

// An automation: a named graph of steps joined by wires, whether it is switched on, the instant up
// to which its schedule has been dealt with, and the level of notices about its runs. A plain
// value, copied whole; equal automations differ in nothing, step order and `settled` included.
// Any thread.

#include "Model/Node.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::clockwork {

struct Run;

struct Automation {
    // Which notices the automation's runs post (Store/RunControl.cpp).
    enum class Notify { all, important, off };

    UUID id;
    std::string name;
    bool enabled = true;  // false: paused, and no schedule trigger is due
    // Due times are computed strictly after it; the schedule alarm moves it on.
    Date settled;
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::optional<Notify> notify;  // absent: important

    // A new automation: a fresh id, switched on, settled at `now`, no level.
    static Automation make(std::string name, std::vector<Node> nodes, std::vector<Edge> edges, Date now);

    Notify notifyLevel() const { return notify.value_or(Notify::important); }
    // The first step with the id; null when there is none.
    const Node* node(const UUID& id) const;
    Node* node(const UUID& id);
    // The first wire into the step's port; null when there is none.
    const Edge* edge(const Edge::End& into) const;

    // The earliest due time of the schedule triggers after `settled`; nothing when paused or when
    // no trigger has one (Model/DueTimes.cpp). The first form reads the zone afresh.
    std::optional<Date> due() const;
    std::optional<Date> due(const base::LocalZone& zone) const;
    // The weekday numbers (1 = Sunday) in the locale's order, from its first weekday.
    static std::array<int, 7> weekOrder();

    // The one-line summary the list, the page and the sidebar show; `runs` oldest first
    // (Model/Summary.cpp).
    std::string summary(const std::vector<Run>& runs, Date now) const;

    friend bool operator==(const Automation&, const Automation&) = default;
};

inline constexpr std::array<Automation::Notify, 3> allNotifyLevels{Automation::Notify::all,
                                                                  Automation::Notify::important,
                                                                  Automation::Notify::off};

// The raw value and id: "all", "important", "off".
std::string_view toString(Automation::Notify level);
// "Every run", "Important updates", "Off".
std::string_view title(Automation::Notify level);

}  // namespace vexo::clockwork

namespace vexo {
template <>
std::optional<clockwork::Automation::Notify> fromString<clockwork::Automation::Notify>(std::string_view text);
}  // namespace vexo
