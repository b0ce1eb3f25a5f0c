#pragma once

// The earlier scheduled tasks: the reader of their file ("scheduled.json": a JSON object whose
// values are strings, two of which hold the JSON text of the tasks and of their runs) and the
// conversion of each task into a simple automation with its newest runs as run records. Tasks and
// runs are read one by one: one that does not decode is skipped with its reason, and the others
// still convert. Nothing here writes the file. Pure apart from reading the file and making the own
// folder a task without a project asks for; any thread.

#include "Model/Automation.h"
#include "Model/Run.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::clockwork {

struct ScheduledTasks {
    struct Task {
        struct Schedule {
            std::string repeats;  // "once", "hourly", "weekdays", "weekly"; anything else is daily
            std::int64_t hour = 0;
            std::int64_t minute = 0;
            std::optional<std::set<std::int64_t>> weekdays;
            std::optional<Date> once;
        };

        UUID id;
        std::string instructions;
        Schedule schedule;
        std::optional<std::string> project;
        std::optional<std::string> model;
        std::optional<std::string> permission;
        std::optional<std::string> effort;
        std::optional<std::string> notify;
        std::optional<bool> paused;
        std::optional<Date> anchor;

        // The folder slug of the title of the instructions (else "task"), "-" and the first six
        // characters of the id in lower case.
        std::string folderName() const;
    };

    struct TaskRun {
        UUID id;
        UUID task;
        std::optional<std::string> thread;
        std::string folder;
        Date started;
        std::optional<Date> scheduledFor;
        std::optional<Date> finished;
        std::optional<std::string> error;
    };

    // One task as an automation with its runs, oldest first.
    struct Migrated {
        Automation automation;
        std::vector<Run> runs;
    };

    struct Contents {
        std::vector<Migrated> tasks;  // in the file's order
        // Why each task or run that did not decode was skipped: "task 2: ...", "run 0: ...".
        std::vector<std::string> skipped;
    };

    // The file's tasks converted at `now`; nothing when the file cannot be read or is not a JSON
    // object of strings.
    static std::optional<Contents> read(const std::filesystem::path& file, Date now);
    static Migrated convert(const Task& task, const std::vector<TaskRun>& runs, Date now);
};

}  // namespace vexo::clockwork
