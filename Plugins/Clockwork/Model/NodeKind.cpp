// The step kinds catalogue's tables and the If step's tests.

#include "Model/NodeKind.h"

#include "Base/CaseFolding.h"
#include "Base/TextShaping.h"

#include <algorithm>

namespace vexo::clockwork {

namespace {

using F = NodeField;
// Short names for the flow column of the port tables below. A port with no flow takes its value
// from its field alone, as "every" does; the other three name what a wire carries.
constexpr std::optional<NodeFlow> setting = std::nullopt;
constexpr std::optional<NodeFlow> pulse = NodeFlow::pulse;
constexpr std::optional<NodeFlow> place = NodeFlow::place;
constexpr std::optional<NodeFlow> textFlow = NodeFlow::text;

// One catalogue entry. `raw` is the text `toString` gives and `fromString` matches, so changing it
// makes text written earlier unreadable as that kind; `name` is what an untitled step shows and
// can change freely of that lookup.
struct KindRow {
    std::string_view raw;
    std::string_view name;
    std::string_view symbol;
    NodeCategory category;
    std::string_view summary;
};

// In the order of NodeKind.
constexpr KindRow kindRows[] = {
    {"manual", "Run Button", "play", NodeCategory::trigger, "Starts the automation when you press Run"},
    {"once", "At a Time", "calendar", NodeCategory::trigger, "Starts the automation once, at a date and time"},
    {"hourly", "Every Hour", "clock.arrow.circlepath", NodeCategory::trigger,
     "Starts the automation every hour, at a number of minutes past it"},
    {"weekly", "Every Week", "clock", NodeCategory::trigger, "Starts the automation at a time on chosen weekdays"},
    {"feed", "Feed", "antenna.radiowaves.left.and.right", NodeCategory::trigger,
     "Checks a URL that lists items after a cursor, {items, cursor, more}, and starts the automation with new ones, "
     "one JSON object a line"},
    {"github", "GitHub", "arrow.triangle.pull", NodeCategory::trigger,
     "Checks a GitHub repo through your gh sign-in and starts the automation with what's new since it was switched "
     "on, like opened issues or failed workflow runs, one JSON object a line"},
    {"folder", "Folder", "folder", NodeCategory::source, "A folder on this computer, where steps run"},
    {"text", "Text", "text.alignleft", NodeCategory::source, "A piece of text, for a prompt or a command"},
    {"agent", "Agent", "sparkle", NodeCategory::action,
     "Starts an agent session with a prompt, and goes on when it finishes its turn: by Unsure, when that's wired, if "
     "it stopped for a person to decide"},
    {"shell", "Shell", "terminal", NodeCategory::action, "Runs a command in a folder, and passes on what it printed"},
    {"notify", "Notify", "bell", NodeCategory::action, "Shows a notification"},
    {"all", "And", "arrow.triangle.merge", NodeCategory::logic,
     "Goes on once every wired pulse has arrived, like waiting for all of several steps"},
    {"any", "Or", "arrow.triangle.branch", NodeCategory::logic,
     "Goes on when the first wired pulse arrives; the rest are ignored"},
    {"check", "If", "questionmark.diamond", NodeCategory::logic,
     "Tests a piece of text and goes on by Yes or No, like whether anything was found"},
    {"idle", "Idle Projects", "moon.zzz", NodeCategory::action,
     "Finds projects with no commits, sessions or changes for a number of days"},
    {"clear", "Clear Folders", "trash", NodeCategory::action,
     "Deletes build folders, like target and node_modules, anywhere in each project"},
};

// Port ids double as keys in a step's values: `defaults` writes under them and `Node::due` looks
// them up, so renaming one here means renaming it there too. The "at" id recurs in the next two
// tables with a different meaning and form.
constexpr NodePort onceInputs[] = {{"at", "At", setting, F::date}};
// Here "at" is a number of minutes, and a due time is found only for 0 to 59.
constexpr NodePort hourlyInputs[] = {{"at", "Past the hour", setting, F::minute}};
// Here "at" is a minute of the day, 0 to 1439, so 540 means 09:00. A weekly step is never due
// unless both "at" and "days" are present in the right form.
constexpr NodePort weeklyInputs[] = {{"at", "At", setting, F::time}, {"days", "On", setting, F::days}};
// `Node::watching` takes the host from "url"; "every" starts at 10.
constexpr NodePort feedInputs[] = {
    {"url", "URL", setting, F::line}, {"auth", "Sign in", setting, F::auth}, {"every", "Every", setting, F::minutes}};
// `Node::watching` returns "repo" as it stands; "event" and "every" have defaults, while "repo"
// and "label" start unset.
constexpr NodePort githubInputs[] = {{"repo", "Repo", setting, F::line},
                                     {"event", "When", setting, F::githubEvent},
                                     {"label", "Label", setting, F::line},
                                     {"every", "Every", setting, F::minutes}};
constexpr NodePort folderInputs[] = {{"path", "Path", setting, F::folder}};
// Shows the three sorts of input: "start", "place" and "context" have a flow but no field, "agent"
// and "model" a field but no flow, and "prompt" has both, so its text can be wired or typed.
constexpr NodePort agentInputs[] = {
    {"start", "Start", pulse, F::none},         {"place", "Folder", place, F::none},
    {"agent", "Agent", setting, F::agent},      {"prompt", "Prompt", textFlow, F::lines},
    {"context", "Context", textFlow, F::none},  {"model", "Model", setting, F::model},
    {"effort", "Effort", setting, F::effort},   {"permission", "Permissions", setting, F::permission}};
constexpr NodePort shellInputs[] = {
    {"start", "Start", pulse, F::none}, {"place", "Folder", place, F::none}, {"command", "Command", textFlow, F::line}};
constexpr NodePort notifyInputs[] = {{"start", "Start", pulse, F::none}, {"message", "Message", textFlow, F::line}};
// Shared by And and Or, which differ in how they treat arriving pulses and not in their ports; a
// join takes at most three.
constexpr NodePort joinInputs[] = {{"a", "A", pulse, F::none}, {"b", "B", pulse, F::none}, {"c", "C", pulse, F::none}};
// "value" and "match" are the two texts a test compares, and "test" holds the raw text of a
// NodeTest, "notEmpty" by default.
constexpr NodePort checkInputs[] = {{"start", "Start", pulse, F::none},
                                    {"value", "Text", textFlow, F::line},
                                    {"test", "Test", setting, F::test},
                                    {"match", "Against", textFlow, F::line}};
constexpr NodePort idleInputs[] = {
    {"start", "Start", pulse, F::none}, {"place", "In", place, F::none}, {"days", "Idle for", setting, F::count}};
// "projects" has no field, so its text can only come by wire, for instance from the output of the
// same id on Idle Projects.
constexpr NodePort clearInputs[] = {{"start", "Start", pulse, F::none},
                                    {"projects", "Projects", textFlow, F::none},
                                    {"folders", "Folders", setting, F::line}};

// Shared by the run button and the three schedule triggers, which pass on a start and no data.
constexpr NodePort fireOutputs[] = {{"fire", "Fire", pulse, F::none}};
// Feed and GitHub also hand on the new items as text beside the pulse.
constexpr NodePort watchOutputs[] = {{"fire", "Fire", pulse, F::none}, {"payload", "Items", textFlow, F::none}};
constexpr NodePort folderOutputs[] = {{"place", "Folder", place, F::none}};
// The one output with a field: a Text step has no inputs, so its text is typed on the output port.
// Code that gathers a step's fields has to look at outputs as well.
constexpr NodePort textOutputs[] = {{"text", "Text", textFlow, F::lines}};
// Each way a turn can end has its own pulse, while "reply" carries text.
constexpr NodePort agentOutputs[] = {{"done", "Done", pulse, F::none},
                                     {"unsure", "Unsure", pulse, F::none},
                                     {"failed", "Failed", pulse, F::none},
                                     {"reply", "Reply", textFlow, F::none}};
constexpr NodePort shellOutputs[] = {
    {"done", "Done", pulse, F::none}, {"failed", "Failed", pulse, F::none}, {"output", "Output", textFlow, F::none}};
// Shared by Notify, And and Or.
constexpr NodePort doneOutputs[] = {{"done", "Done", pulse, F::none}};
constexpr NodePort checkOutputs[] = {{"yes", "Yes", pulse, F::none}, {"no", "No", pulse, F::none}};
constexpr NodePort idleOutputs[] = {{"done", "Done", pulse, F::none}, {"projects", "Projects", textFlow, F::none}};
constexpr NodePort clearOutputs[] = {
    {"done", "Done", pulse, F::none}, {"failed", "Failed", pulse, F::none}, {"report", "Report", textFlow, F::none}};

// The enum value is the index, so the table needs one row per kind in the enum's order. A kind
// inserted in the middle of the enum without a row at the same place would shift the names of
// those after it.
const KindRow& row(NodeKind kind) { return kindRows[static_cast<std::size_t>(kind)]; }

// The pointer leads into the constant tables above, so it stays valid for the whole run; null
// means no port has that id.
const NodePort* findPort(std::span<const NodePort> ports, std::string_view id) {
    auto found = std::ranges::find(ports, id, &NodePort::id);
    return found == ports.end() ? nullptr : &*found;
}

// `takesText` tells whether the test uses a second text; `passes` ignores `match` for the two rows
// where it is false.
struct TestRow {
    std::string_view raw;
    std::string_view name;
    bool takesText;
};

// Indexed by NodeTest, so the rows must keep that enum's order.
constexpr TestRow testRows[] = {{"notEmpty", "isn't empty", false},
                                {"empty", "is empty", false},
                                {"contains", "contains", true},
                                {"lacks", "doesn't contain", true},
                                {"equals", "is", true}};

const TestRow& row(NodeTest test) { return testRows[static_cast<std::size_t>(test)]; }

// Indexed by NodeFlow in the same way: pulse, place, text.
constexpr std::string_view flowTexts[] = {"pulse", "place", "text"};

}  // namespace

std::string_view toString(NodeKind kind) { return row(kind).raw; }
std::string_view name(NodeKind kind) { return row(kind).name; }
std::string_view summary(NodeKind kind) { return row(kind).summary; }
std::string_view symbol(NodeKind kind) { return row(kind).symbol; }
NodeCategory category(NodeKind kind) { return row(kind).category; }

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The return after it covers values outside the enum.
std::span<const NodePort> inputs(NodeKind kind) {
    switch (kind) {
    case NodeKind::manual:
    case NodeKind::text: return {};
    case NodeKind::once: return onceInputs;
    case NodeKind::hourly: return hourlyInputs;
    case NodeKind::weekly: return weeklyInputs;
    case NodeKind::feed: return feedInputs;
    case NodeKind::github: return githubInputs;
    case NodeKind::folder: return folderInputs;
    case NodeKind::agent: return agentInputs;
    case NodeKind::shell: return shellInputs;
    case NodeKind::notify: return notifyInputs;
    case NodeKind::all:
    case NodeKind::any: return joinInputs;
    case NodeKind::check: return checkInputs;
    case NodeKind::idle: return idleInputs;
    case NodeKind::clear: return clearInputs;
    }
    return {};
}

// Follows the same pattern as `inputs`; a new kind needs a case in both, or it ends up with no
// ports on that side.
std::span<const NodePort> outputs(NodeKind kind) {
    switch (kind) {
    case NodeKind::manual:
    case NodeKind::once:
    case NodeKind::hourly:
    case NodeKind::weekly: return fireOutputs;
    case NodeKind::feed:
    case NodeKind::github: return watchOutputs;
    case NodeKind::folder: return folderOutputs;
    case NodeKind::text: return textOutputs;
    case NodeKind::agent: return agentOutputs;
    case NodeKind::shell: return shellOutputs;
    case NodeKind::notify:
    case NodeKind::all:
    case NodeKind::any: return doneOutputs;
    case NodeKind::check: return checkOutputs;
    case NodeKind::idle: return idleOutputs;
    case NodeKind::clear: return clearOutputs;
    }
    return {};
}

// An id the kind does not have gives null, which can happen as nothing checks stored wires or
// values against the catalogue; test the result before using it.
const NodePort* input(NodeKind kind, std::string_view id) { return findPort(inputs(kind), id); }
const NodePort* output(NodeKind kind, std::string_view id) { return findPort(outputs(kind), id); }

std::string_view toString(NodeFlow flow) { return flowTexts[static_cast<std::size_t>(flow)]; }

std::string_view toString(NodeTest test) { return row(test).raw; }
std::string_view name(NodeTest test) { return row(test).name; }
bool takesText(NodeTest test) { return row(test).takesText; }

// Only the emptiness tests and `equals` use the trimmed value, so a reply of blanks and line
// breaks counts as empty.
bool passes(NodeTest test, std::string_view value, std::string_view match) {
    std::string_view trimmed = base::text::trimmed(value);
    switch (test) {
    case NodeTest::notEmpty: return !trimmed.empty();
    case NodeTest::empty: return trimmed.empty();
    // Ignores case but not white space: "error" is found in "2 Errors", while "error " with its
    // trailing space is not. With an empty match the search is skipped and the test passes.
    case NodeTest::contains: return match.empty() || base::containsCaseInsensitive(value, match);
    case NodeTest::lacks: return match.empty() || !base::containsCaseInsensitive(value, match);
    // Both sides are trimmed and case counts: " yes\n" equals "yes", but "Yes" does not.
    case NodeTest::equals: return trimmed == base::text::trimmed(match);
    }
    return false;
}

}  // namespace vexo::clockwork

namespace vexo {

// The reverse of `toString`, by exact comparison: "weekly" gives a kind, "Weekly" and the display
// name "Every Week" give nothing.
template <>
std::optional<clockwork::NodeKind> fromString<clockwork::NodeKind>(std::string_view text) {
    for (clockwork::NodeKind kind : clockwork::allNodeKinds)
        if (clockwork::toString(kind) == text) return kind;
    return std::nullopt;
}

template <>
std::optional<clockwork::NodeFlow> fromString<clockwork::NodeFlow>(std::string_view text) {
    // The flows are listed by hand, so a new one must be added here as well as to `flowTexts`, or
    // its text will not be recognised.
    for (clockwork::NodeFlow flow : {clockwork::NodeFlow::pulse, clockwork::NodeFlow::place, clockwork::NodeFlow::text})
        if (clockwork::toString(flow) == text) return flow;
    return std::nullopt;
}

template <>
std::optional<clockwork::NodeTest> fromString<clockwork::NodeTest>(std::string_view text) {
    // Matches the raw text, such as "lacks", and not the wording shown, "doesn't contain".
    for (clockwork::NodeTest test : clockwork::allNodeTests)
        if (clockwork::toString(test) == text) return test;
    return std::nullopt;
}

}  // namespace vexo
