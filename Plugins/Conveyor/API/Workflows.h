#pragma once

// The workflow-runs values as the service sends them: runs, their jobs and steps, a run with its
// jobs, the repository's workflow files, and the body of a manual run request, with what the views
// derive from them (states, dates, branch, short commit id, title, trigger). Times are milliseconds
// since 1970 as the service writes them. A required member that is missing, null or of another
// type fails the whole answer; members not listed are ignored. Plain values, any thread.

#include "API/RunState.h"

#include "Base/Dates.h"
#include "Kit/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::conveyor {

// Milliseconds since 1970 as a date; values beyond what a date holds (or not finite) are clamped
// to its ends.
base::Date dateFromMilliseconds(double milliseconds);

struct WorkflowRun {
    struct Actor {
        std::string login;
        friend bool operator==(const Actor&, const Actor&) = default;
    };

    std::string id;  // goes into request paths as one segment
    std::int64_t number = 0;
    std::string event;
    std::string ref;
    std::string sha;
    std::string status;
    std::vector<std::string> workflows;
    std::optional<std::string> reason;
    double createdAt = 0;
    std::optional<double> completedAt;
    std::optional<std::string> workflow;
    std::optional<Actor> actor;

    RunState state() const { return RunState::ofRun(status); }
    base::Date created() const { return dateFromMilliseconds(createdAt); }
    std::optional<base::Date> completed() const;
    // `ref` without "refs/heads/", else without "refs/tags/", else as it is.
    std::string branch() const;
    // The first 7 characters of `sha`.
    std::string shortSHA() const { return sha.substr(0, 7); }
    // The workflow file's name without its extension ("forgely-build-…" files read "build" or
    // "deployment"); `event` when the run names no workflow.
    std::string title() const;
    // "manual" for "workflow_dispatch"; otherwise `event` with "_" read as blanks.
    std::string trigger() const;

    friend bool operator==(const WorkflowRun&, const WorkflowRun&) = default;
};

struct WorkflowStep {
    std::string id;
    std::string name;
    std::int64_t order = 0;
    std::string status;

    RunState state() const { return RunState::ofStep(status); }
    friend bool operator==(const WorkflowStep&, const WorkflowStep&) = default;
};

struct WorkflowJob {
    std::string id;
    std::string key;
    std::string name;
    std::string workflow;
    std::string status;
    std::optional<std::string> result;
    std::optional<double> startedAt;
    std::optional<double> completedAt;
    std::vector<WorkflowStep> steps;

    RunState state() const;
    std::optional<base::Date> started() const;
    std::optional<base::Date> completed() const;
    friend bool operator==(const WorkflowJob&, const WorkflowJob&) = default;
};

struct RunDetail {
    WorkflowRun run;
    std::vector<WorkflowJob> jobs;
    friend bool operator==(const RunDetail&, const RunDetail&) = default;
};

struct WorkflowFile {
    std::string path;
    std::string name;
    std::string state;  // "active" may run
    bool dispatch = false;  // accepts manual runs

    // The last component of `path`.
    std::string file() const;
    friend bool operator==(const WorkflowFile&, const WorkflowFile&) = default;
};

// {"ref": …, "request_id": …}.
struct DispatchBody {
    std::string ref;
    std::string requestID;
};

void fromJSON(const base::Json& json, WorkflowRun::Actor& out);
void fromJSON(const base::Json& json, WorkflowRun& out);
void fromJSON(const base::Json& json, WorkflowStep& out);
void fromJSON(const base::Json& json, WorkflowJob& out);
void fromJSON(const base::Json& json, RunDetail& out);
void fromJSON(const base::Json& json, WorkflowFile& out);
base::Json toJSON(const DispatchBody& body);

}  // namespace vexo::conveyor
