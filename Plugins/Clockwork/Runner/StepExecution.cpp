// Starting one step: its guards, the Notify and If steps, Shell steps as processes, and the
// guards and tasks of the Idle Projects and Clear Folders steps.

#include "Runner/RunEngine.h"

#include "Housekeeping.h"
#include "Shell.h"
#include "Store/AutomationStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/Graphemes.h"
#include "Base/NumberText.h"
#include "Base/TextShaping.h"
#include "Base/UserFolders.h"

#include "Runtime/Background.h"

#include <sys/stat.h>

namespace vexo::clockwork {

namespace {

// Does the work of a single step. begin() marks the step running, notes its start and hands it to
// the method of its kind, which reads its inputs and ends in complete() or fail(), the calls that
// move the run on. Notify and If steps finish inside the call. shell(), idle() and clear() first
// check their inputs, then start a task on work_ that carries copies of what it needs, waits for a
// process or a background thread, and drops its result if the step is no longer running.
std::string_view blanksTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The last `count` user-perceived characters; only the text's end is looked at when it is long.
std::string lastCharacters(std::string_view text, std::size_t count) {
    // Splits only the last count * 16 bytes into graphemes, 3200 for a count of 200, to spare a
    // long output a full pass.
    std::string_view window = text;
    if (window.size() > count * 16) {
        // The cut may fall inside a UTF-8 character, so the next line drops leading continuation
        // bytes, those of the form 10xxxxxx.
        window = window.substr(window.size() - count * 16);
        while (!window.empty() && (static_cast<unsigned char>(window.front()) & 0xC0) == 0x80) window.remove_prefix(1);
    }
    std::vector<std::string_view> characters = base::graphemes(window);
    // Too few characters in the window settle the answer only if the window is the whole text.
    // Otherwise its graphemes are unusually long, and the whole text is split instead.
    if (characters.size() <= count) {
        if (window.size() == text.size()) return std::string(text);
        characters = base::graphemes(text);
        if (characters.size() <= count) return std::string(text);
    }
    // There are more than count characters here, so the index is at least 1 and a first one
    // damaged by the cut is never used. The pointer arithmetic relies on the pieces being views
    // into text.
    const char* start = characters[characters.size() - count].data();
    return std::string(start, text.data() + text.size() - start);
}

std::string lastComponent(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// For a step started by fire() the state is already running, so setState changes nothing.
// startedAt_ and order_ are what record() reads. Kinds without work of their own, such as And,
// complete at once.
void RunEngine::begin(const Node& step) {
    setState(step.id, State::running());
    startedAt_[step.id] = now();
    order_.push_back(step.id);
    switch (step.kind) {
    case NodeKind::agent: agent(step); return;
    case NodeKind::shell: shell(step); return;
    case NodeKind::notify: notify(step); return;
    case NodeKind::check: check(step); return;
    case NodeKind::idle: idle(step); return;
    case NodeKind::clear: clear(step); return;
    default: complete(step, {}, "done"); return;
    }
}

void RunEngine::notify(const Node& step) {
    std::string message = text(step, "message");
    std::string body = message.empty() ? step.name() + " reached" : message;
    scope_->notify("run." + step.id.toString(), automation_.name, body, reveal_);
    setNote(step.id, body);
    complete(step, {}, "done");
}

// The test sees the value untrimmed, while the note shows it trimmed and cut to 60 characters. A
// test name that cannot be read falls back to notEmpty.
void RunEngine::check(const Node& step) {
    NodeTest test = fromString<NodeTest>(step.text("test")).value_or(NodeTest::notEmpty);
    std::string value = text(step, "value");
    std::string match = text(step, "match");
    bool passed = passes(test, value, match);
    std::string_view shown = base::text::trimmed(value);
    std::string note = passed ? "Yes: " : "No: ";
    note += shown.empty() ? std::string("empty") : "\u201C" + std::string(base::graphemePrefix(shown, 60)) + "\u201D";
    note += " " + std::string(name(test));
    if (takesText(test)) note += " \u201C" + match + "\u201D";
    setNote(step.id, std::move(note));
    complete(step, {}, passed ? "yes" : "no");
}

void RunEngine::shell(const Node& step) {
    // Only the step's own field or a wired Text step makes the command line: text from any other
    // step (a feed's payload, an agent's reply) is data and goes to the command's input.
    const Edge* wire = automation_.edge(Edge::End{step.id, "command"});
    const Node* source = wire ? automation_.node(wire->from.node) : nullptr;
    std::string command;
    std::optional<std::string> input;
    // With an agent's reply wired in and the field holding "wc -w", wc -w runs and the reply is
    // its input. With no wire, text() gives the field itself.
    if (source && source->kind != NodeKind::text) {
        command = step.text("command");
        input = text(step, "command");
    } else {
        command = text(step, "command");
    }
    if (base::text::isBlank(command)) return fail(step, "No command");
    std::optional<std::string> folder = place(step);
    if (!folder) return fail(step, "Folder not found");

    ProcessRequest request;
    request.program = ProcessRequest::shell(command);
    request.directory = URL::fileURL(*folder);
    if (input) request.input = Data(input->begin(), input->end());
    request.timeout = limits_.shell;
    // The task belongs to work_, which is disposed with the run, and captures scope_ so that it
    // can run the process without holding the engine.
    work_->task([weak = weak_from_this(), scope = scope_, step, request]() -> rt::Task<void> {
        ProcessResult result = co_await scope->run(request);
        auto self = weak.lock();
        if (!self || !self->isRunning(step.id)) co_return;
        if (result.launchError) co_return self->fail(step, "Couldn't run it: " + *result.launchError);
        std::string output(base::text::trimmed(result.combined()));
        std::string tail = lastCharacters(output, 200);
        Outputs outputs{{"output", Out::text(output)}};
        // Tested before the status, so a command stopped for time gets this message and still
        // passes on what it printed.
        if (result.timedOut) co_return self->fail(step, "Timed out after 10 minutes", std::move(outputs));
        if (result.status == 0) {
            self->setNote(step.id, output.empty() ? "No output" : tail);
            co_return self->complete(step, std::move(outputs), "done");
        }
        // No status means a signal ended the process. Status 2 with the output "no such file"
        // gives "Exit 2: no such file".
        std::string message = result.status ? "Exit " + std::to_string(*result.status) : "Exit by a signal";
        if (!output.empty()) message += ": " + tail;
        self->fail(step, message, std::move(outputs));
    });
}

void RunEngine::idle(const Node& step) {
    std::int64_t days = step.number("days", 30);
    std::vector<std::string> roots;
    // Read with value() rather than place(), which would turn an unwired input into the home
    // folder; here it means the project folders from Settings.
    std::optional<Out> wired = value(step, "place");
    if (wired && wired->kind == Out::Kind::place) {
        std::string path = base::expandingTilde(wired->value);
        struct stat facts {};
        if (::stat(path.c_str(), &facts) != 0) return fail(step, "Folder not found");
        roots.push_back(path);
    } else {
        roots = AutomationStore::projectRoots(*scope_);
        if (roots.empty()) return fail(step, "No folder wired in, and no project folders in Settings");
    }
    // The time is taken here, before the work moves to another thread, and the inner lambda holds
    // only copies, so the background thread never touches the engine.
    work_->task([weak = weak_from_this(), step, roots, days, git = limits_.git, at = now()]() -> rt::Task<void> {
        auto find = [roots, days, git, at] { return Housekeeping::idle(Housekeeping::projects(roots), days, at, git); };
        std::vector<std::string> idle = co_await rt::background(std::move(find));
        auto self = weak.lock();
        if (!self || !self->isRunning(step.id)) co_return;
        std::string note;
        std::string paths;
        for (const std::string& project : idle) {
            note += (note.empty() ? "" : ", ") + lastComponent(project);
            // One path per line, the form clear() splits again: /w/a and /w/b give two lines here
            // and the note "2 idle: a, b".
            paths += (paths.empty() ? "" : "\n") + project;
        }
        self->setNote(step.id, idle.empty() ? "None idle for " + std::to_string(days) + " days"
                                            : std::to_string(idle.size()) + " idle: " + note);
        self->complete(step, Outputs{{"projects", Out::text(paths)}}, "done");
    });
}

// Everything is parsed and checked before the task starts, so one refused project fails the step
// with nothing deleted in the others.
void RunEngine::clear(const Node& step) {
    std::vector<std::string> given;
    std::string lines = text(step, "projects");
    for (std::size_t start = 0; start <= lines.size();) {
        std::size_t end = std::min(lines.find('\n', start), lines.size());
        std::string_view line = blanksTrimmed(std::string_view(lines).substr(start, end - start));
        if (!line.empty()) given.emplace_back(line);
        start = end + 1;
    }
    std::set<std::string> names;
    std::string folders = step.text("folders");
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = std::min(folders.find_first_of(" ,", start), folders.size());
        // Blanks and commas both separate, and the empty piece between them is skipped: "build,
        // dist" gives build and dist.
        if (end > start) names.insert(folders.substr(start, end - start));
        start = end + 1;
    }
    if (names.empty()) return fail(step, "No folders named");
    std::vector<std::string> projects;
    for (const std::string& project : given) {
        std::string expanded = base::expandingTilde(project);
        // Checked after the tilde is expanded, on the same path that is later cleared; the message
        // keeps the path as given.
        if (Housekeeping::refuses(expanded)) return fail(step, "Won't clear " + project);
        projects.push_back(std::move(expanded));
    }
    std::string clean(blanksTrimmed(scope_->settings()->string("linkedClean").value_or("")));

    work_->task([weak = weak_from_this(), scope = scope_, step, projects, names, clean,
                 limit = limits_.clean]() -> rt::Task<void> {
        auto walk = [projects, names] { return Housekeeping::clear(projects, names); };
        Housekeeping::Cleared cleared = co_await rt::background(std::move(walk));
        std::vector<std::string> cleaned;
        std::vector<std::string> commandFailed;
        if (!clean.empty()) {
            // Commands run one after another, each in its linked project's folder and with the
            // full limit to itself.
            for (const std::string& project : cleared.linked) {
                std::string command = clean;
                for (std::size_t at = command.find("{project}"); at != std::string::npos;
                     at = command.find("{project}", at)) {
                    std::string quoted = Shell::quote(project);
                    command.replace(at, 9, quoted);
                    // Steps past the inserted path, so a project whose own path contains {project}
                    // isn't replaced again, which would never end. The 9 above is the length of
                    // {project}.
                    at += quoted.size();
                }
                ProcessRequest request;
                request.program = ProcessRequest::shell(command);
                request.directory = URL::fileURL(project);
                request.timeout = limit;
                ProcessResult result = co_await scope->run(request);
                (result.succeeded() ? cleaned : commandFailed).push_back(project);
            }
        }
        auto self = weak.lock();
        if (!self || !self->isRunning(step.id)) co_return;

        std::vector<std::string> report;
        if (!cleared.removed.empty() || !cleared.linked.empty()) {
            std::string summary = "Cleared " + std::to_string(cleared.removed.size()) + " folders, " +
                                  base::byteCount(cleared.bytes());
            if (!cleaned.empty()) summary += ", and linked ones in " + std::to_string(cleaned.size());
            report.push_back(std::move(summary));
        } else {
            report.push_back("Nothing to clear in " + std::to_string(projects.size()) + " projects");
        }
        for (const auto& folder : cleared.removed)
            report.push_back(base::abbreviatingHome(folder.path) + " \u00B7 " + base::byteCount(folder.bytes));
        for (const std::string& project : cleaned)
            report.push_back(base::abbreviatingHome(project) + " \u00B7 cleaned by its command");
        for (const std::string& project : commandFailed)
            report.push_back(base::abbreviatingHome(project) + " \u00B7 its clean command failed");
        if (clean.empty())
            for (const std::string& project : cleared.linked)
                report.push_back(base::abbreviatingHome(project) +
                                 " \u00B7 skipped a linked build folder; set a command in Settings to clear these");
        for (const std::string& folder : cleared.failed) report.push_back("Couldn't delete " + base::abbreviatingHome(folder));

        std::string text;
        for (const std::string& line : report) text += (text.empty() ? "" : "\n") + line;
        // The summary is the report's first line, hence the note. On a failure fail() replaces it
        // with its own message, and the report stays available as output.
        self->setNote(step.id, report.front());
        // Linked projects skipped for want of a command aren't counted. One folder not deleted and
        // two failed commands give "Couldn't clear 3".
        std::size_t failures = cleared.failed.size() + commandFailed.size();
        Outputs outputs{{"report", Out::text(std::move(text))}};
        if (failures > 0) co_return self->fail(step, "Couldn't clear " + std::to_string(failures), std::move(outputs));
        self->complete(step, std::move(outputs), "done");
    });
}

}  // namespace vexo::clockwork
