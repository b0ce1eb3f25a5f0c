#pragma once

// The simple form of an automation of one shape: a schedule trigger (once, hourly, daily, on
// weekdays or weekly) that starts one Claude Code agent with a prompt, in a chosen folder or in a
// folder of its own. It reads out of an automation of that shape, writes itself into an
// automation's steps and wires, and makes the texts the form shows. Own folders lie under the home
// folder's "VEXO/Automations" (and, for automations from the earlier scheduled tasks,
// "VEXO/Scheduled"). A plain value; every operation but `apply` (which makes the own folder) only
// computes. Any thread.

#include "Model/Automation.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vexo::clockwork {

struct SimpleAutomation {
    enum class Repeat { once, hourly, daily, weekdays, weekly };

    std::string instructions;
    std::optional<std::string> folder;  // absent or empty: the automation's own folder
    Repeat repeats = Repeat::daily;
    // The time of day in minutes after midnight; for `hourly`, the minutes past the hour.
    std::int64_t minute = 540;
    std::set<std::int64_t> days;  // the weekdays of `weekly`, 1 = Sunday ... 7 = Saturday
    std::optional<Date> once;     // absent: at `minute`, the next time that time of day comes
    std::string model;
    std::string effort;
    std::string permission;

    // A new form: daily at 09:00 on today's weekday, no folder, default agent settings.
    static SimpleAutomation make(Date now);
    // The form of an automation of the simple shape; nothing for any other automation.
    static std::optional<SimpleAutomation> read(const Automation& automation, Date now);
    // Writes the form into the steps and wires, keeping the id, name, switch, settled time and level.
    void apply(Automation& automation, Date now) const;

    std::string title() const { return title(instructions); }
    // The first non-empty line, trimmed, cut to 80 characters; "Untitled" when that is empty.
    static std::string title(std::string_view instructions);
    // "Daily at 9:00 AM", "Every hour at :05", "Weekly on Mon, Wed at 9:00 AM" ...
    std::string summary(Date now) const;

    // The first instant at or after `from` whose time of day is `minute`; `from` itself when none.
    static Date nextTime(std::int64_t minute, Date from);
    // The time of day in the locale's short style.
    static std::string time(std::int64_t minute);
    // "Today 9:00 AM", "Tomorrow ...", "Yesterday ...", "Mon 9:00 AM" within six days, else the
    // month, day and time.
    static std::string when(Date date, Date now);

    static std::string ownRoot();
    static std::string scheduledRoot();
    // Whether the path, a leading "~" expanded, lies inside one of the two roots (not a root itself).
    static bool isOwn(std::string_view path);
    // The own folder of an automation: ownRoot, the title's folder slug (else "automation"), "-"
    // and the first six characters of the id in lower case.
    static std::string ownFolder(std::string_view title, const UUID& id);
    // The title lower-cased, every character but letters and numbers made "-", runs of "-" joined
    // and cut from the ends, at most 40 characters.
    static std::string folderSlug(std::string_view title);

    friend bool operator==(const SimpleAutomation&, const SimpleAutomation&) = default;
};

inline constexpr std::array<SimpleAutomation::Repeat, 5> allRepeats{
    SimpleAutomation::Repeat::once, SimpleAutomation::Repeat::hourly, SimpleAutomation::Repeat::daily,
    SimpleAutomation::Repeat::weekdays, SimpleAutomation::Repeat::weekly};

// The raw value and id: "once" ... "weekly".
std::string_view toString(SimpleAutomation::Repeat repeat);
// The raw value with its first letter capitalised: "Once".
std::string title(SimpleAutomation::Repeat repeat);

}  // namespace vexo::clockwork

namespace vexo {
template <>
std::optional<clockwork::SimpleAutomation::Repeat> fromString<clockwork::SimpleAutomation::Repeat>(std::string_view text);
}  // namespace vexo
