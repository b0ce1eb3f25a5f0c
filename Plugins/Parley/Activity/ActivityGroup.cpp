// The words of an activity group: the summary line of a run of calls and the present-tense line
// of a running call.

#include "Activity/ActivityGroup.h"

#include "Activity/ToolRow.h"

#include "Kit/URL.h"
#include "Transcripts/Lines.h"

#include <algorithm>

namespace vexo::parley {

namespace {

// Puts one run of thinking and tool calls into words, either for the group's header line or for a
// single running call. Entries divide by whether a call has a result yet: running() and done()
// make that split, and summary() uses it to choose between naming the awaited call and a tally.
// The tally runs through Counts and then addClause, one clause per kind of work. Tool names are
// compared as exact strings in several separate places, so a newly added tool gets the general
// wording until each place knows it.
const std::string doingEllipsis = "\u2026";

bool toolNameIn(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A backtick inside the text would end the code span that doing() wraps around it. So echo `date`
// is shown as echo 'date'. The copy taken by value leaves the caller's string untouched.
std::string backticksAsApostrophes(std::string text) {
    std::replace(text.begin(), text.end(), '`', '\'');
    return text;
}

// The call still waited on, named in the present tense without an doingEllipsis.
std::string waitingLine(const transcripts::Tool& tool) {
    // A Read of notes.md gives "Reading notes.md"; without a summary the tool's title takes the
    // place of the file name. The Bash line shows its summary as it stands, with no verb in front.
    const std::string label = tool.summary.empty() ? ToolRow::title(tool.name) : tool.summary;
    if (tool.name == "Bash") return tool.summary.empty() ? "Running a command" : tool.summary;
    if (tool.name == "Read") return "Reading " + label;
    if (toolNameIn(tool.name, {"Edit", "MultiEdit", "NotebookEdit"})) return "Editing " + label;
    if (tool.name == "Write") return "Writing " + label;
    if (toolNameIn(tool.name, {"Grep", "Glob"})) return "Searching " + label;
    if (tool.name == "AskUserQuestion") return "Asking you a question";
    // This test must come before the last return, which would otherwise end in a bare space.
    if (tool.summary.empty()) return "Using " + ToolRow::title(tool.name);
    return ToolRow::title(tool.name) + " " + tool.summary;
}

// Files are kept in sets and everything else in plain counters, so editing one file three times
// reads "edited a file" while three commands read "ran 3 commands". A file that was both read and
// edited appears in both clauses.
struct Counts {
    int thinking = 0, commands = 0, searches = 0, pages = 0, agents = 0, questions = 0, others = 0;
    int denied = 0, stopped = 0, failed = 0;
    std::set<std::string> read, edited, created;

    void classify(const transcripts::Tool& tool) {
        // The path identifies the file when there is one. Calls without a path fall back to the
        // summary, so two such calls of one kind with equal summaries count as one file.
        const std::string& key = tool.path ? *tool.path : tool.summary;
        if (tool.name == "Bash") ++commands;
        else if (tool.name == "Read") read.insert(key);
        else if (toolNameIn(tool.name, {"Edit", "MultiEdit", "NotebookEdit"})) edited.insert(key);
        else if (tool.name == "Write") created.insert(key);
        else if (toolNameIn(tool.name, {"Grep", "Glob", "WebSearch", "ToolSearch"})) ++searches;
        else if (tool.name == "WebFetch") ++pages;
        else if (toolNameIn(tool.name, {"Agent", "Task"})) ++agents;
        else if (tool.name == "AskUserQuestion") ++questions;
        else ++others;
    }
};

// Zero adds nothing, one uses the fixed phrase without a number ("ran a command"), and three gives
// "ran 3 commands".
void addClause(std::vector<std::string>& clauses, std::size_t count, const char* verb, const char* one, const char* many) {
    if (count == 0) return;
    clauses.push_back(std::string(verb) + " " + (count == 1 ? std::string(one) : std::to_string(count) + " " + many));
}

}  // namespace

// Entries that are not calls, such as thinking, count as finished at once. A failed call with a
// result is finished too. The order of the entries is kept.
std::vector<SharedEntry> ActivityGroup::done() const {
    std::vector<SharedEntry> finished;
    for (const SharedEntry& entry : entries)
        if (const transcripts::Tool* tool = entry->tool(); !tool || tool->result) finished.push_back(entry);
    return finished;
}

// Searches from the back, so with several calls pending the latest one is named. Null means that
// every call has its result. The pointer is borrowed from the entry and must not outlive it.
const transcripts::Tool* ActivityGroup::running() const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (const transcripts::Tool* tool = (*it)->tool(); tool && !tool->result) return tool;
    return nullptr;
}

// The first call decides whatever its outcome, so the icon stays the same as later calls join the
// end of the group. A group with no entries also gets "brain".
std::string ActivityGroup::icon() const {
    for (const SharedEntry& entry : entries)
        if (const transcripts::Tool* tool = entry->tool()) return ToolRow::symbol(tool->name);
    return "brain";
}

std::string ActivityGroup::summary() const {
    // A group that is no longer live but still lacks a result shows that call instead of the
    // tally. A live group goes on to count what is finished.
    if (const transcripts::Tool* waiting = running(); waiting && !live) return waitingLine(*waiting);

    Counts counts;
    // While live, pending calls are left out of the count. Otherwise running() was null above, so
    // each call counted here has its result. Both arms of the choice yield a temporary vector,
    // which the loop keeps alive.
    for (const SharedEntry& entry : live ? done() : entries) {
        if (entry->thinking()) {
            ++counts.thinking;
            continue;
        }
        const transcripts::Tool* tool = entry->tool();
        if (!tool) continue;
        // The order of these tests matters. A stopped or denied call is also marked failed, so
        // both must be picked out before the plain failure. Neither reaches classify(), so a
        // refused command reads "Denied a request" and not "Ran a command".
        if (!tool->failed) {
            counts.classify(*tool);
        } else if (stopped.contains(entry->id)) {
            ++counts.stopped;
        } else if (isDenied(*tool)) {
            ++counts.denied;
        } else {
            // A plain failure is counted twice on purpose of the wording: one failing command
            // gives "Ran a command, 1 failed".
            ++counts.failed;
            counts.classify(*tool);
        }
    }

    // The clauses follow this fixed order, not the order in which the calls were made.
    std::vector<std::string> clauses;
    addClause(clauses, static_cast<std::size_t>(counts.commands), "ran", "a command", "commands");
    addClause(clauses, counts.read.size(), "read", "a file", "files");
    addClause(clauses, counts.edited.size(), "edited", "a file", "files");
    addClause(clauses, counts.created.size(), "created", "a file", "files");
    // Searching has no object to count, so addClause() does not fit: one search gives "searched"
    // and three give "searched 3 times".
    if (counts.searches == 1) clauses.emplace_back("searched");
    if (counts.searches > 1) clauses.push_back("searched " + std::to_string(counts.searches) + " times");
    addClause(clauses, static_cast<std::size_t>(counts.pages), "fetched", "a page", "pages");
    addClause(clauses, static_cast<std::size_t>(counts.agents), "ran", "an agent", "agents");
    addClause(clauses, static_cast<std::size_t>(counts.questions), "asked", "a question", "questions");
    addClause(clauses, static_cast<std::size_t>(counts.others), "used", "a tool", "tools");
    if (counts.denied == 1) clauses.emplace_back("denied a request");
    if (counts.denied > 1) clauses.push_back("denied " + std::to_string(counts.denied) + " requests");
    if (counts.stopped > 0) clauses.emplace_back("stopped");
    if (counts.failed > 0) clauses.push_back(std::to_string(counts.failed) + " failed");

    // Thinking is mentioned only when nothing else is. Returning here also guarantees that the
    // line below has a first character to capitalise.
    if (clauses.empty()) return counts.thinking > 0 ? "Thought" : "Worked";
    std::string line;
    // The comma goes before each clause but the first: "ran 2 commands", "edited a file" and "1
    // failed" become "Ran 2 commands, edited a file, 1 failed".
    for (const std::string& clause : clauses) line += (line.empty() ? "" : ", ") + clause;
    // Every clause starts with an ASCII letter or digit.
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    return line;
}

std::string ActivityGroup::doing(const transcripts::Tool& tool) {
    const std::string& summary = tool.summary;
    const std::string& name = tool.name;
    if (name == "Bash") {
        // The line is made from the command itself, not from the summary. A missing command and an
        // empty first line both fall back to the general wording.
        const std::string line = tool.command ? transcripts::Lines::firstLine(*tool.command, 70) : std::string();
        if (line.empty()) return "Running a command" + doingEllipsis;
        return "Running `" + backticksAsApostrophes(line) + "`" + doingEllipsis;
    }
    if (name == "Read") return (summary.empty() ? "Reading a file" : "Reading " + summary) + doingEllipsis;
    if (name == "Write") return (summary.empty() ? "Writing a file" : "Writing " + summary) + doingEllipsis;
    if (toolNameIn(name, {"Edit", "MultiEdit", "NotebookEdit"}))
        return (summary.empty() ? "Editing a file" : "Editing " + summary) + doingEllipsis;
    if (toolNameIn(name, {"Grep", "Glob"}))
        return (summary.empty() ? "Searching" : "Searching for `" + backticksAsApostrophes(summary) + "`") + doingEllipsis;
    if (name == "WebSearch")
        return (summary.empty() ? "Searching the web" : "Searching the web for \u201c" + summary + "\u201d") + doingEllipsis;
    if (name == "WebFetch") {
        // A summary with white space in it, such as "release notes", is not parsed as a URL. It
        // then reads "Reading a page", as does a URL that yields no host.
        const bool isURL = !summary.empty() && summary.find_first_of(" \t\n") == std::string::npos;
        const std::string host = isURL ? URL(summary).host() : std::string();
        return "Reading " + (host.empty() ? std::string("a page") : host) + doingEllipsis;
    }
    if (toolNameIn(name, {"Agent", "Task"}))
        return (summary.empty() ? "Running an agent" : "Running an agent: " + summary) + doingEllipsis;
    if (toolNameIn(name, {"TodoWrite", "TaskCreate", "TaskUpdate"})) return "Updating the to-do list" + doingEllipsis;
    if (name == "AskUserQuestion") return "Asking you a question" + doingEllipsis;
    if (name == "ExitPlanMode") return "Presenting the plan" + doingEllipsis;
    if (name == "Skill") return (summary.empty() ? "Using a skill" : "Using the " + summary + " skill") + doingEllipsis;
    return "Using " + ToolRow::title(name) + doingEllipsis;
}

// A refusal has no flag of its own and is recognised by phrases in the result text. The check for
// failure comes first, so a successful call whose output happens to hold such a phrase is not
// taken for a refusal.
bool ActivityGroup::isDenied(const transcripts::Tool& tool) {
    if (!tool.failed || !tool.result) return false;
    const std::string& result = *tool.result;
    // The match is case-sensitive and one phrase is enough. The summary's tally and the icon,
    // colour and label in ToolRow all rest on these strings.
    return result.find("doesn't want to proceed") != std::string::npos || result.find("was rejected") != std::string::npos ||
           result.find("user denied") != std::string::npos;
}

}  // namespace vexo::parley
