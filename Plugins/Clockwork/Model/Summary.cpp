// The one-line summary of an automation, from its triggers, its due time and its last run.

#include "Model/Automation.h"
#include "Model/Run.h"

#include "Base/DateText.h"

namespace vexo::clockwork {

// Picks one line by priority. A once, hourly or weekly trigger comes first and reports the pause,
// the next due time or the last run; watched sources are listed only without such a trigger. With
// neither, the step count is shown, whether or not the automation is enabled.
std::string Automation::summary(const std::vector<Run>& runs, Date now) const {
    bool scheduled = false;
    std::vector<std::string> watched;
    for (const Node& step : nodes) {
        if (step.kind == Node::Kind::once || step.kind == Node::Kind::hourly || step.kind == Node::Kind::weekly)
            scheduled = true;
        if (std::optional<std::string> source = step.watching()) watched.push_back(std::move(*source));
    }
    if (scheduled) {
        if (!enabled) return "Paused";
        if (std::optional<Date> next = due()) return "Next " + base::relativeDate(*next, now);
        // The last element is taken as the newest, so runs must be ordered oldest first.
        if (!runs.empty()) return "Ran " + base::abbreviatedDateTime(runs.back().date);
        return "Nothing scheduled";
    }
    if (watched.empty()) return "On demand \u00b7 " + std::to_string(nodes.size()) + " steps";
    if (!enabled) return "Paused";
    std::string text = "Watching ";
    for (std::size_t i = 0; i < watched.size(); ++i) text += (i ? ", " : "") + watched[i];
    return text;
}

}  // namespace vexo::clockwork
