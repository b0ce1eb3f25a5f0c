// The simple form: reading it out of an automation of the simple shape, writing it into one, the
// title, and the plug-in's own folders.

#include "Model/SimpleAutomation.h"

#include "Base/Graphemes.h"
#include "Base/LocalCalendar.h"
#include "Base/TextShaping.h"
#include "Base/UserFolders.h"

#include <filesystem>
#include <system_error>

namespace vexo::clockwork {

namespace {

// Converts between the simple form and the trigger, folder and agent steps of an automation. read
// accepts the wiring that apply writes, with or without the folder step, and gives nothing for
// other graphs, so its result also serves as the test for a simple automation. apply copies the
// existing steps it can reuse, fills them from the form, then replaces every step and wire. The
// folder helpers link the two directions: apply stores a generated path in the folder step, and
// read recognises it through isOwn and leaves the form's folder absent.
constexpr Node::Point triggerPosition{40, 60};
constexpr Node::Point folderPosition{40, 220};
constexpr Node::Point agentPosition{340, 60};

// read compares a trigger's days with these two sets for equality and apply writes them, so both
// directions must share them. The second is Monday to Friday.
const NodeValue::Days everyDay{1, 2, 3, 4, 5, 6, 7};
const NodeValue::Days workdays{2, 3, 4, 5, 6};

int todaysWeekday(Date now) { return base::LocalZone().at(now).weekday; }

// The % operator keeps the sign of the dividend, so the remainder is shifted up and reduced again:
// -5 by 60 gives -5, then 55. The divisor must be positive.
std::int64_t positiveModulo(std::int64_t value, std::int64_t by) { return ((value % by) + by) % by; }

}  // namespace

SimpleAutomation SimpleAutomation::make(Date now) {
    SimpleAutomation form;
    // Filled although a new form repeats daily, so a change to weekly already has a day, and read
    // can fall back on it.
    form.days = {todaysWeekday(now)};
    return form;
}

std::optional<SimpleAutomation> SimpleAutomation::read(const Automation& automation, Date now) {
    const Node* trigger = nullptr;
    const Node* agent = nullptr;
    const Node* folderStep = nullptr;
    int triggers = 0, agents = 0, folders = 0;
    for (const Node& step : automation.nodes) {
        // The post-increment counts every match while the pointer keeps the first one; steps that
        // fail the left-hand test are not counted.
        if (category(step.kind) == NodeCategory::trigger && triggers++ == 0) trigger = &step;
        if (step.kind == NodeKind::agent && agents++ == 0) agent = &step;
        if (step.kind == NodeKind::folder && folders++ == 0) folderStep = &step;
    }
    // Past this check trigger and agent are set, and folderStep is null exactly when the
    // automation has no folder step.
    if (triggers != 1 || agents != 1 || folders > 1) return std::nullopt;
    if (trigger->kind != NodeKind::once && trigger->kind != NodeKind::hourly && trigger->kind != NodeKind::weekly)
        return std::nullopt;
    // apply drops steps it does not know, so an extra step of another kind has to rule the form
    // out: 2 steps, or 3 with a folder.
    if (automation.nodes.size() != static_cast<std::size_t>(2 + folders)) return std::nullopt;
    std::string agentName = agent->text("agent");
    // An agent step with no agent name counts as Claude; apply later writes the name out.
    if (!agentName.empty() && agentName != "claude") return std::nullopt;

    std::set<Edge> expected{Edge{{trigger->id, "fire"}, {agent->id, "start"}}};
    if (folderStep) expected.insert(Edge{{folderStep->id, "place"}, {agent->id, "place"}});
    // Compared as sets, so the order of the wires does not matter, but one missing or additional
    // wire makes the automation unreadable as a form.
    if (std::set<Edge>(automation.edges.begin(), automation.edges.end()) != expected) return std::nullopt;

    SimpleAutomation form = make(now);
    form.instructions = agent->text("prompt");
    if (folderStep) {
        std::string path = folderStep->text("path");
        // An own path stays out of the form, so it reads as "no folder chosen" and apply keeps the
        // path already in the step.
        if (!isOwn(path)) form.folder = path;
    }
    form.model = agent->text("model");
    form.effort = agent->text("effort");
    form.permission = agent->text("permission");
    switch (trigger->kind) {
    case NodeKind::hourly:
        form.repeats = Repeat::hourly;
        form.minute = trigger->number("at", 0);
        break;
    case NodeKind::once: {
        form.repeats = Repeat::once;
        auto at = trigger->values.find("at");
        // Without a date the form keeps once absent and the minute 540 from make.
        if (const Date* date = at == trigger->values.end() ? nullptr : at->second.asDate()) {
            form.once = *date;
            base::LocalTime local = base::LocalZone().at(*date);
            // A date at 14:30 local time gives 14 * 60 + 30 = 870.
            form.minute = local.hour * 60 + local.minute;
        }
        break;
    }
    default: {
        form.minute = trigger->number("at", 540);
        auto found = trigger->values.find("days");
        const NodeValue::Days* days = found == trigger->values.end() ? nullptr : found->second.asDays();
        NodeValue::Days chosen = days ? *days : NodeValue::Days{};
        // Three repeats share the weekly trigger kind and differ only in their days: all seven
        // read as daily, {2, 3, 4, 5, 6} as weekdays, and {2, 4} as weekly.
        if (chosen == everyDay) {
            form.repeats = Repeat::daily;
        } else if (chosen == workdays) {
            form.repeats = Repeat::weekdays;
        } else {
            form.repeats = Repeat::weekly;
            // With no days stored, today's weekday from make stays.
            if (!chosen.empty()) form.days = chosen;
        }
        break;
    }
    }
    return form;
}

void SimpleAutomation::apply(Automation& automation, Date now) const {
    // Returns a copy, so the steps stay usable when automation.nodes is replaced at the end.
    auto first = [&](auto matches) -> std::optional<Node> {
        for (const Node& step : automation.nodes)
            if (matches(step)) return step;
        return std::nullopt;
    };
    // A reused step keeps its id even when its kind changes below; a new one is made only to fill
    // a gap.
    Node trigger = first([](const Node& step) { return category(step.kind) == NodeCategory::trigger; })
                       .value_or(Node::make(NodeKind::weekly, triggerPosition, {}, now));
    Node agent = first([](const Node& step) { return step.kind == NodeKind::agent; })
                     .value_or(Node::make(NodeKind::agent, agentPosition, {}, now));
    Node folderStep = first([](const Node& step) { return step.kind == NodeKind::folder; })
                          .value_or(Node::make(NodeKind::folder, folderPosition, {}, now));

    using V = NodeValue;
    // Each case replaces the whole value map, so a key of the former kind, such as "days" after a
    // change to hourly, does not linger.
    switch (repeats) {
    case Repeat::hourly:
        trigger.kind = NodeKind::hourly;
        // The form's minute may still be a time of day: 545 (09:05) becomes 5 past the hour.
        trigger.values = {{"at", V::number(positiveModulo(minute, 60))}};
        break;
    case Repeat::once:
        trigger.kind = NodeKind::once;
        trigger.values = {{"at", V::date(once ? *once : nextTime(minute, now))}};
        break;
    case Repeat::daily:
        trigger.kind = NodeKind::weekly;
        trigger.values = {{"at", V::number(minute)}, {"days", V::days(everyDay)}};
        break;
    case Repeat::weekdays:
        trigger.kind = NodeKind::weekly;
        trigger.values = {{"at", V::number(minute)}, {"days", V::days(workdays)}};
        break;
    case Repeat::weekly:
        trigger.kind = NodeKind::weekly;
        trigger.values = {{"at", V::number(minute)},
                          {"days", V::days(days.empty() ? NodeValue::Days{todaysWeekday(now)} : NodeValue::Days(days))}};
        break;
    }

    // Set key by key, unlike the trigger, so other values of the agent step survive.
    agent.values.insert_or_assign("agent", V::text("claude"));
    agent.values.insert_or_assign("prompt", V::text(std::string(base::text::trimmed(instructions))));
    agent.values.insert_or_assign("model", V::text(model));
    agent.values.insert_or_assign("effort", V::text(effort));
    agent.values.insert_or_assign("permission", V::text(permission));

    std::string path;
    if (folder && !folder->empty()) {
        path = *folder;
    } else {
        std::string current = folderStep.text("path");
        // An existing own path is kept even if the instructions, and so the title, have changed;
        // otherwise the automation would move to a new, empty folder.
        path = isOwn(current) ? current : ownFolder(title(), automation.id);
        std::error_code ignored;  // the path is written whether or not the folder could be made
        std::filesystem::create_directories(base::expandingTilde(std::string(path)), ignored);
    }
    folderStep.values.insert_or_assign("path", V::text(path));

    // Built before the steps are moved from, because the wires need their ids.
    automation.edges = {Edge{{trigger.id, "fire"}, {agent.id, "start"}},
                        Edge{{folderStep.id, "place"}, {agent.id, "place"}}};
    automation.nodes = {std::move(trigger), std::move(folderStep), std::move(agent)};
}

std::string SimpleAutomation::title(std::string_view instructions) {
    std::vector<std::string_view> lines = base::text::lines(instructions);
    std::string_view first = lines.empty() ? std::string_view() : base::text::trimmed(lines.front());
    if (first.empty()) return "Untitled";
    // Cut by graphemes, so a character made of several code points is not split.
    return std::string(base::graphemePrefix(first, 80));
}

std::string SimpleAutomation::ownRoot() { return (base::homeFolder() / "VEXO" / "Automations").string(); }

std::string SimpleAutomation::scheduledRoot() { return (base::homeFolder() / "VEXO" / "Scheduled").string(); }

bool SimpleAutomation::isOwn(std::string_view path) {
    std::string expanded = base::expandingTilde(std::string(path));
    // The added slash keeps out the root itself and siblings that merely begin with its name.
    return expanded.starts_with(ownRoot() + "/") || expanded.starts_with(scheduledRoot() + "/");
}

// Traced: "Fix: the API!" is lower-cased, becomes "fix--the-api-", and joins to "fix-the-api".
std::string SimpleAutomation::folderSlug(std::string_view title) {
    std::string lower = base::text::lowercased(title);
    std::string replaced;
    for (std::string_view character : base::graphemes(lower)) {
        std::u32string scalars = base::text::scalars(character);
        // The first scalar decides for the whole grapheme, so a letter followed by combining marks
        // stays intact.
        bool kept = !scalars.empty() && base::text::isLetterMarkOrNumber(scalars.front());
        replaced += kept ? std::string(character) : std::string("-");
    }
    std::string joined;
    std::size_t start = 0;
    while (start <= replaced.size()) {
        std::size_t dash = replaced.find('-', start);
        if (dash == std::string::npos) dash = replaced.size();
        // Empty pieces between neighbouring dashes are skipped, which joins runs and drops dashes
        // at both ends.
        if (dash > start) joined += (joined.empty() ? "" : "-") + replaced.substr(start, dash - start);
        start = dash + 1;
    }
    // The cut at 40 can fall right after a dash, so trailing dashes are removed once more
    // afterwards.
    std::string slug(base::graphemePrefix(joined, 40));
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

std::string SimpleAutomation::ownFolder(std::string_view title, const UUID& id) {
    std::string slug = folderSlug(title);
    // A title without letters or numbers, such as "!!!", leaves an empty slug.
    if (slug.empty()) slug = "automation";
    return ownRoot() + "/" + slug + "-" + id.toLowercaseString().substr(0, 6);
}

std::string_view toString(SimpleAutomation::Repeat repeat) {
    switch (repeat) {
    case SimpleAutomation::Repeat::once: return "once";
    case SimpleAutomation::Repeat::hourly: return "hourly";
    case SimpleAutomation::Repeat::daily: return "daily";
    case SimpleAutomation::Repeat::weekdays: return "weekdays";
    case SimpleAutomation::Repeat::weekly: return "weekly";
    }
    return {};
}

std::string title(SimpleAutomation::Repeat repeat) {
    std::string text(toString(repeat));
    // Relies on toString giving a non-empty word that starts with a lower-case ASCII letter, as it
    // does for all five values.
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text;
}

}  // namespace vexo::clockwork

namespace vexo {

template <>
std::optional<clockwork::SimpleAutomation::Repeat> fromString<clockwork::SimpleAutomation::Repeat>(
    std::string_view text) {
    // The match is exact and case-sensitive: "once" is found, "Once" is not.
    for (clockwork::SimpleAutomation::Repeat repeat : clockwork::allRepeats)
        if (clockwork::toString(repeat) == text) return repeat;
    return std::nullopt;
}

}  // namespace vexo
