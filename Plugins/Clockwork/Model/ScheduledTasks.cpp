// The earlier scheduled tasks: reading their file record by record and converting each task into
// a simple automation with its runs.

#include "Model/ScheduledTasks.h"

#include "Model/Coding.h"
#include "Model/SimpleAutomation.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"

#include <algorithm>
#include <limits>

namespace vexo::clockwork {

namespace {

using Task = ScheduledTasks::Task;
using TaskRun = ScheduledTasks::TaskRun;

// Dates inside the embedded texts are seconds since 2001-01-01T00:00:00Z.
Date readLegacyDate(const base::Json& json) {
    std::optional<Date> date = base::dateFromReferenceSeconds(readNumber(json));
    if (!date) throw DecodingError::dataCorrupted("A date out of range");
    return *date;
}

std::optional<std::string> optionalText(const base::Json& object, std::string_view key) {
    const base::Json* member = presentMember(object, key);
    if (!member) return std::nullopt;
    return reading(key, [&] { return readText(*member); });
}

std::optional<Date> optionalDate(const base::Json& object, std::string_view key) {
    const base::Json* member = presentMember(object, key);
    if (!member) return std::nullopt;
    return reading(key, [&] { return readLegacyDate(*member); });
}

// `repeats` stays plain text here; `convert` matches it to a form later, so an unknown word does
// not fail the task.
Task::Schedule decodeSchedule(const base::Json& json) {
    Task::Schedule schedule;
    schedule.repeats = reading("repeats", [&] { return readText(requiredMember(json, "repeats")); });
    schedule.hour = reading("hour", [&] { return readInteger(requiredMember(json, "hour")); });
    schedule.minute = reading("minute", [&] { return readInteger(requiredMember(json, "minute")); });
    // The minute of the day, hour × 60 + minute, must fit.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // Tests the hour before multiplying, since signed overflow is undefined. `most` / 60 is
    // 153722867280912930, which times 60 leaves room for a minute up to 7, so the minute needs its
    // own test.
    bool fits = schedule.hour <= most / 60 && schedule.hour >= least / 60;
    std::int64_t hourMinutes = fits ? schedule.hour * 60 : 0;
    // The minute is moved to the other side of the comparison, so that the test itself cannot
    // overflow: for 9:30 it asks whether 540 is at most `most` - 30.
    fits = fits && (schedule.minute >= 0 ? hourMinutes <= most - schedule.minute : hourMinutes >= least - schedule.minute);
    if (!fits) throw DecodingError::dataCorrupted("A run time whose minute of the day does not fit");
    if (const base::Json* weekdays = presentMember(json, "weekdays")) {
        schedule.weekdays = reading("weekdays", [&] {
            const base::JsonArray* array = weekdays->asArray();
            if (!array) throw DecodingError::typeMismatch("an array");
            std::set<std::int64_t> days;
            for (const base::Json& day : *array) days.insert(readInteger(day));
            return days;
        });
    }
    schedule.once = optionalDate(json, "once");
    return schedule;
}

Task decodeTask(const base::Json& json) {
    Task task;
    task.id = reading("id", [&] { return readUUID(requiredMember(json, "id")); });
    task.instructions = reading("instructions", [&] { return readText(requiredMember(json, "instructions")); });
    task.schedule = reading("schedule", [&] { return decodeSchedule(requiredMember(json, "schedule")); });
    task.project = optionalText(json, "project");
    task.model = optionalText(json, "model");
    task.permission = optionalText(json, "permission");
    task.effort = optionalText(json, "effort");
    task.notify = optionalText(json, "notify");
    if (const base::Json* paused = presentMember(json, "paused"))
        task.paused = reading("paused", [&] { return readBool(*paused); });
    task.anchor = optionalDate(json, "anchor");
    return task;
}

TaskRun decodeTaskRun(const base::Json& json) {
    TaskRun run;
    run.id = reading("id", [&] { return readUUID(requiredMember(json, "id")); });
    run.task = reading("task", [&] { return readUUID(requiredMember(json, "task")); });
    run.thread = optionalText(json, "thread");
    run.folder = reading("folder", [&] { return readText(requiredMember(json, "folder")); });
    run.started = reading("started", [&] { return readLegacyDate(requiredMember(json, "started")); });
    run.scheduledFor = optionalDate(json, "scheduledFor");
    run.finished = optionalDate(json, "finished");
    run.error = optionalText(json, "error");
    return run;
}

// The records of the array whose JSON text is the string under `key`, read one by one.
template <class Record, class Decode>
std::vector<Record> embeddedRecords(const base::Json& file, std::string_view key, std::string_view noun,
                                    Decode decode, std::vector<std::string>& skipped) {
    // A missing key is no error and adds nothing to `skipped`.
    const base::Json* text = file.find(key);
    if (!text) return {};
    base::Json array;
    try {
        // The member is a text that itself holds JSON, hence a second parse. The dereference
        // relies on `read` having checked that the member is a text.
        array = base::parseJson(*text->asString());
    } catch (const std::exception& error) {
        // Text that does not parse costs this key alone: the reason is noted and the other key is
        // still read.
        skipped.push_back(std::string(key) + ": " + error.what());
        return {};
    }
    const base::JsonArray* elements = array.asArray();
    if (!elements) {
        skipped.push_back(std::string(key) + ": not an array");
        return {};
    }
    std::vector<Record> records;
    for (std::size_t i = 0; i < elements->size(); ++i) {
        try {
            records.push_back(decode((*elements)[i]));
        } catch (const DecodingError& error) {
            skipped.push_back(std::string(noun) + " " + std::to_string(i) + ": " + error.debugDescription());
        }
    }
    return records;
}

// An absent permission equals none of these words, so like an unknown one it gives the empty text.
std::string agentPermission(const std::optional<std::string>& permission) {
    if (permission == "acceptEdits" || permission == "plan") return *permission;
    if (permission == "ask") return "default";
    return {};
}

}  // namespace

// The six characters of the id tell apart tasks with the same title. A title with an empty slug
// and an id starting 3f2a1b give "task-3f2a1b".
std::string Task::folderName() const {
    std::string slug = SimpleAutomation::folderSlug(SimpleAutomation::title(instructions));
    if (slug.empty()) slug = "task";
    return slug + "-" + id.toLowercaseString().substr(0, 6);
}

// Fills a SimpleAutomation form, lets `apply` turn it into steps, then rebuilds the task's runs
// against those steps.
ScheduledTasks::Migrated ScheduledTasks::convert(const Task& task, const std::vector<TaskRun>& runs, Date now) {
    SimpleAutomation form = SimpleAutomation::make(now);
    form.instructions = task.instructions;
    form.folder = task.project ? *task.project : SimpleAutomation::scheduledRoot() + "/" + task.folderName();
    form.minute = task.schedule.hour * 60 + task.schedule.minute;
    const std::string& repeats = task.schedule.repeats;
    if (repeats == "once") {
        form.repeats = SimpleAutomation::Repeat::once;
        form.once = task.schedule.once;
    } else if (repeats == "hourly") {
        form.repeats = SimpleAutomation::Repeat::hourly;
        // Hourly runs use only the minute of the hour, so this replaces the minute of the day set
        // above.
        form.minute = task.schedule.minute;
    } else if (repeats == "weekdays") {
        form.repeats = SimpleAutomation::Repeat::weekdays;
    } else if (repeats == "weekly") {
        form.repeats = SimpleAutomation::Repeat::weekly;
        if (task.schedule.weekdays && !task.schedule.weekdays->empty()) form.days = *task.schedule.weekdays;
    } else {
        // Takes any other word too, so an unknown repeat becomes a daily one.
        form.repeats = SimpleAutomation::Repeat::daily;
    }
    form.model = task.model.value_or("");
    form.effort = task.effort && *task.effort != "auto" ? *task.effort : "";
    form.permission = agentPermission(task.permission);

    Automation automation = Automation::make(SimpleAutomation::title(task.instructions), {}, {}, now);
    automation.id = task.id;
    form.apply(automation, now);
    // Set after `apply`, which is handed the automation to fill, so that the task's own values are
    // the ones that stand.
    automation.enabled = !task.paused.value_or(false);
    automation.settled = task.anchor.value_or(now);
    // A word that names no Notify value falls back to important and does not fail the task.
    automation.notify = fromString<Automation::Notify>(task.notify.value_or("")).value_or(Automation::Notify::important);

    std::vector<TaskRun> own;
    std::ranges::copy_if(runs, std::back_inserter(own), [&](const TaskRun& run) { return run.task == task.id; });
    // Oldest first, so that trimming from the front keeps the newest: of 23 runs the first 3 go.
    // The stable sort keeps runs with equal start times in file order.
    std::ranges::stable_sort(own, {}, &TaskRun::started);
    if (own.size() > Run::kept) own.erase(own.begin(), own.end() - static_cast<std::ptrdiff_t>(Run::kept));

    // Both point into `automation.nodes`, which must not change while they are in use. The loop
    // over the runs dereferences them untested, so the form's steps must include a trigger and an
    // agent.
    const Node* trigger = nullptr;
    const Node* agent = nullptr;
    for (const Node& step : automation.nodes) {
        if (!trigger && category(step.kind) == NodeCategory::trigger) trigger = &step;
        if (!agent && step.kind == NodeKind::agent) agent = &step;
    }
    Migrated migrated{automation, {}};
    for (const TaskRun& taskRun : own) {
        // A run without a thread counts as failed even when it has no error text.
        bool failed = taskRun.error.has_value() || !taskRun.thread.has_value();
        Run run = Run::make(taskRun.id, taskRun.started, taskRun.scheduledFor.has_value());
        // Marked as ended in any case, at its start when no finish is known, so that `status`
        // never reports a converted run as going on.
        run.ended = taskRun.finished.value_or(taskRun.started);
        run.failed = failed;
        if (taskRun.thread) run.sessions.push_back(*taskRun.thread);
        // The values go by position in the field order of Run::Step, so a field added in the
        // middle there would shift them. The trigger step starts and ends at the same moment and
        // is done even in a failed run.
        run.steps.push_back(Run::Step{trigger->id, trigger->name(), std::string(toString(trigger->kind)),
                                      Run::State::done, taskRun.started, taskRun.started, std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        run.steps.push_back(Run::Step{agent->id, agent->name(), "agent", failed ? Run::State::failed : Run::State::done,
                                      taskRun.started, taskRun.finished, taskRun.error, std::nullopt, taskRun.thread,
                                      "claude", taskRun.folder});
        migrated.runs.push_back(std::move(run));
    }
    return migrated;
}

// An empty result means the file could not be read as a whole; damage inside one of the embedded
// texts shows up in `skipped` and leaves the rest usable.
std::optional<ScheduledTasks::Contents> ScheduledTasks::read(const std::filesystem::path& file, Date now) {
    base::Json json;
    try {
        json = base::parseJson(base::readTextFile(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const base::JsonObject* object = json.asObject();
    if (!object) return std::nullopt;
    // One member of another type, under whatever key, rejects the file.
    for (const base::JsonMember& member : *object)
        if (!member.value.asString()) return std::nullopt;

    Contents contents;
    std::vector<Task> tasks = embeddedRecords<Task>(json, "tasks", "task", decodeTask, contents.skipped);
    std::vector<TaskRun> runs = embeddedRecords<TaskRun>(json, "runs", "run", decodeTaskRun, contents.skipped);
    // Each task gets the full list and picks its own runs by id, so a run whose task is absent or
    // was skipped ends up nowhere.
    for (const Task& task : tasks) contents.tasks.push_back(convert(task, runs, now));
    return contents;
}

}  // namespace vexo::clockwork
