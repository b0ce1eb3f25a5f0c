// Decoding the workflow-runs answers and the values derived from them.

#include "API/Workflows.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace vexo::conveyor {

namespace {

// Turns the service's JSON answers into plain structs and derives display values from them.
// Decoding is nested: a run detail decodes its run and jobs, and a job its steps, through the
// fromJSON overloads here. Times stay as the milliseconds received and become dates only when
// asked for, through dateFromMilliseconds(), with an absent time staying absent. The derived texts
// are computed from the stored members on each call, so nothing has to be kept in step.
std::optional<base::Date> optionalDate(const std::optional<double>& milliseconds) {
    if (!milliseconds) return std::nullopt;
    return dateFromMilliseconds(*milliseconds);
}

std::string lastComponent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

base::Date dateFromMilliseconds(double milliseconds) {
    using Ticks = base::Date::duration;
    // Ticks per millisecond, from the clock's own period: with nanosecond ticks this is 1e9 / 1 /
    // 1000 = 1e6, so 1500 ms become 1.5e9 ticks.
    constexpr double perMillisecond = static_cast<double>(Ticks::period::den) / Ticks::period::num / 1000.0;
    double ticks = milliseconds * perMillisecond;
    // The largest double below 2^63 stands for the far end; NaN reads as 1970.
    constexpr double limit = 9.2233720368547748e18;
    // NaN compares false with both limits, so it has to be caught before them or it would reach
    // the integer cast.
    if (std::isnan(ticks)) ticks = 0;
    // Both ends are cut off before the cast, because converting a double outside the integer's
    // range is undefined behaviour.
    if (ticks >= limit) return base::Date::max();
    if (ticks <= -limit) return base::Date::min();
    // The cast drops any fraction of a tick, rounding toward 1970.
    return base::Date(Ticks(static_cast<Ticks::rep>(ticks)));
}

std::optional<base::Date> WorkflowRun::completed() const { return optionalDate(completedAt); }

// Only the leading prefix goes, so slashes within a name stay: "refs/heads/feature/x" gives
// "feature/x", and "refs/pull/4/head" comes back whole.
std::string WorkflowRun::branch() const {
    for (std::string_view prefix : {"refs/heads/", "refs/tags/"})
        if (ref.starts_with(prefix)) return ref.substr(prefix.size());
    return ref;
}

std::string WorkflowRun::title() const {
    // The run's own `workflow` wins over the first entry of `workflows`; with neither, the event
    // name has to serve as the title.
    const std::string* path = workflow ? &*workflow : workflows.empty() ? nullptr : &workflows.front();
    if (!path) return event;
    std::string name = lastComponent(*path);
    // Cuts at the last dot only: "ci.nightly.yml" gives "ci.nightly". A dot in first place is
    // kept, since cutting there would leave an empty title.
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    // Needs the extension gone already: "forgely-build-web-deployment.yml" ends in "-deployment"
    // only after the cut above, and then reads "deployment".
    if (name.starts_with("forgely-build-")) return name.ends_with("-deployment") ? "deployment" : "build";
    return name;
}

std::string WorkflowRun::trigger() const {
    if (event == "workflow_dispatch") return "manual";
    std::string text = event;
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

RunState WorkflowJob::state() const {
    // An absent result is handed on as absent, not as an empty text, so that ofJob can tell the
    // two apart.
    return RunState::ofJob(status, result ? std::optional<std::string_view>(*result) : std::nullopt);
}

std::optional<base::Date> WorkflowJob::started() const { return optionalDate(startedAt); }

std::optional<base::Date> WorkflowJob::completed() const { return optionalDate(completedAt); }

std::string WorkflowFile::file() const { return lastComponent(path); }

void fromJSON(const base::Json& json, WorkflowRun::Actor& out) { out.login = decodeField<std::string>(json, "login"); }

// Members are assigned as they are read, so a decode that fails midway leaves `out` partly filled.
// Only the members read with decodeOptionalField may be absent.
void fromJSON(const base::Json& json, WorkflowRun& out) {
    out.id = decodeField<std::string>(json, "id");
    out.number = decodeField<std::int64_t>(json, "number");
    out.event = decodeField<std::string>(json, "event");
    out.ref = decodeField<std::string>(json, "ref");
    out.sha = decodeField<std::string>(json, "sha");
    out.status = decodeField<std::string>(json, "status");
    out.workflows = decodeField<std::vector<std::string>>(json, "workflows");
    out.reason = decodeOptionalField<std::string>(json, "reason");
    out.createdAt = decodeField<double>(json, "createdAt");
    out.completedAt = decodeOptionalField<double>(json, "completedAt");
    out.workflow = decodeOptionalField<std::string>(json, "workflow");
    out.actor = decodeOptionalField<WorkflowRun::Actor>(json, "actor");
}

void fromJSON(const base::Json& json, WorkflowStep& out) {
    out.id = decodeField<std::string>(json, "id");
    out.name = decodeField<std::string>(json, "name");
    out.order = decodeField<std::int64_t>(json, "order");
    out.status = decodeField<std::string>(json, "status");
}

// `result` and both times may be absent, but `steps` is required even for a job that has none.
void fromJSON(const base::Json& json, WorkflowJob& out) {
    out.id = decodeField<std::string>(json, "id");
    out.key = decodeField<std::string>(json, "key");
    out.name = decodeField<std::string>(json, "name");
    out.workflow = decodeField<std::string>(json, "workflow");
    out.status = decodeField<std::string>(json, "status");
    out.result = decodeOptionalField<std::string>(json, "result");
    out.startedAt = decodeOptionalField<double>(json, "startedAt");
    out.completedAt = decodeOptionalField<double>(json, "completedAt");
    out.steps = decodeField<std::vector<WorkflowStep>>(json, "steps");
}

void fromJSON(const base::Json& json, RunDetail& out) {
    out.run = decodeField<WorkflowRun>(json, "run");
    out.jobs = decodeField<std::vector<WorkflowJob>>(json, "jobs");
}

void fromJSON(const base::Json& json, WorkflowFile& out) {
    out.path = decodeField<std::string>(json, "path");
    out.name = decodeField<std::string>(json, "name");
    out.state = decodeField<std::string>(json, "state");
    out.dispatch = decodeField<bool>(json, "dispatch");
}

base::Json toJSON(const DispatchBody& body) {
    // The service's key is "request_id", unlike the member's name, so renaming the member must not
    // change this text.
    return JSONObjectWriter().field("ref", body.ref).field("request_id", body.requestID).finish();
}

}  // namespace vexo::conveyor
