// The JSON forms of the hosting records and the derived values of a set-up.

#include "Hosting/HostingRecords.h"

#include <array>
#include <string_view>

namespace vexo::workbench {

namespace {

// The stored names of the step states, in the order of SetupStep::State's cases.
constexpr std::array<std::string_view, 5> stepStateNames{"waiting", "running", "done", "failed", "skipped"};

}  // namespace

// Looks for the `Running` case in each step and stops at the first. A set-up with no steps is not
// running. `Hosting::retry` and `Hosting::dismissSetup` do nothing while this is true, so a
// pipeline at work keeps its record.
bool HostingSetup::running() const {
    for (const SetupStep& step : steps)
        if (std::holds_alternative<SetupStep::Running>(step.state)) return true;
    return false;
}

// The returned `step` points into this set-up's own `steps`, so it is valid only while this object
// lives and its vector is not changed; `why` is a copy and outlasts both. Steps are searched in
// list order, and nothing comes back when none has failed.
std::optional<HostingSetup::Failure> HostingSetup::failure() const {
    for (const SetupStep& step : steps)
        if (const auto* failed = std::get_if<SetupStep::Failed>(&step.state)) return Failure{&step, failed->why};
    return std::nullopt;
}

base::Json toJSON(const HostedProject::Deploy& deploy) {
    return JSONObjectWriter()
        .field("id", deploy.id)
        .field("url", deploy.url)
        .optionalField("commit", deploy.commit)
        .field("at", deploy.at)
        .finish();
}

// Fields are assigned one after another, so when a later one throws, `out` keeps the values
// already read. Only `commit` may be missing.
void fromJSON(const base::Json& json, HostedProject::Deploy& out) {
    out.id = decodeField<std::string>(json, "id");
    out.url = decodeField<URL>(json, "url");
    out.commit = decodeOptionalField<std::string>(json, "commit");
    out.at = decodeField<Date>(json, "at");
}

base::Json toJSON(const HostedProject& project) {
    return JSONObjectWriter()
        .field("id", project.id)
        .field("owner", project.owner)
        .field("name", project.name)
        .field("web", project.web)
        .field("clone", project.clone)
        .field("app", project.app)
        .optionalField("production", project.production)
        .optionalField("lastDeploy", project.lastDeploy)
        .finish();
}

// Everything but `production` and `lastDeploy` must be present. Those two are still empty in a
// project whose repository exists but which has not been deployed yet.
void fromJSON(const base::Json& json, HostedProject& out) {
    out.id = decodeField<std::string>(json, "id");
    out.owner = decodeField<std::string>(json, "owner");
    out.name = decodeField<std::string>(json, "name");
    out.web = decodeField<URL>(json, "web");
    out.clone = decodeField<URL>(json, "clone");
    out.app = decodeField<std::string>(json, "app");
    out.production = decodeOptionalField<URL>(json, "production");
    out.lastDeploy = decodeOptionalField<HostedProject::Deploy>(json, "lastDeploy");
}

// Writes an object with a single member: the key is the case's name, the value an object with its
// payload. `Running{}` becomes {"running":{}} and `Failed{"no network"}` becomes
// {"failed":{"_0":"no network"}}. The name is picked by the variant's index, so `stepStateNames`
// and the variant must keep the same order.
base::Json toJSON(const SetupStep::State& state) {
    base::JsonObject payload;
    if (const auto* failed = std::get_if<SetupStep::Failed>(&state)) payload.push_back({"_0", base::Json(failed->why)});
    base::JsonObject object;
    object.push_back({std::string(stepStateNames[state.index()]), base::Json(std::move(payload))});
    return base::Json(std::move(object));
}

// The reverse of the state's `toJSON`. Exactly one member must carry a known state name; members
// with other keys are passed over.
void fromJSON(const base::Json& json, SetupStep::State& out) {
    const base::JsonObject* object = json.asObject();
    if (!object) throw DecodingError::typeMismatch("an object");
    std::optional<std::size_t> found;
    const base::Json* payload = nullptr;
    for (const auto& member : *object) {
        for (std::size_t index = 0; index < stepStateNames.size(); ++index) {
            if (member.key != stepStateNames[index]) continue;
            // Also reached when the same name appears twice, since `found` is set after the first
            // match.
            if (found) throw DecodingError::dataCorrupted("a step state names more than one case");
            found = index;
            payload = &member.value;
        }
    }
    if (!found) throw DecodingError::dataCorrupted("a step state names no case");
    // Required for every case, although only "failed" reads something from it: {"done":true} is
    // refused, {"done":{}} accepted.
    if (!payload->asObject()) throw DecodingError::typeMismatch("an object");
    // The numbers are positions in `stepStateNames`. The last one, 4, falls to `default`, so a
    // name added to the array needs a case of its own here or it would decode as `Skipped`.
    switch (*found) {
        case 0: out = SetupStep::Waiting{}; break;
        case 1: out = SetupStep::Running{}; break;
        case 2: out = SetupStep::Done{}; break;
        case 3: out = SetupStep::Failed{decodeField<std::string>(*payload, "_0")}; break;
        default: out = SetupStep::Skipped{}; break;
    }
}

base::Json toJSON(const SetupStep& step) {
    return JSONObjectWriter()
        .field("id", step.id)
        .field("title", step.title)
        .field("state", step.state)
        .optionalField("detail", step.detail)
        .finish();
}

void fromJSON(const base::Json& json, SetupStep& out) {
    out.id = decodeField<std::string>(json, "id");
    out.title = decodeField<std::string>(json, "title");
    out.state = decodeField<SetupStep::State>(json, "state");
    out.detail = decodeOptionalField<std::string>(json, "detail");
}

base::Json toJSON(const SetupRequest& request) {
    return JSONObjectWriter()
        .field("name", request.name)
        .field("parent", request.parent)
        .field("host", request.host)
        .field("visibility", request.visibility)
        .finish();
}

void fromJSON(const base::Json& json, SetupRequest& out) {
    out.name = decodeField<std::string>(json, "name");
    out.parent = decodeField<std::string>(json, "parent");
    out.host = decodeField<bool>(json, "host");
    out.visibility = decodeField<std::string>(json, "visibility");
}

base::Json toJSON(const HostingSetup& setup) {
    return JSONObjectWriter().field("request", setup.request).field("steps", setup.steps).finish();
}

// The order of `steps` is part of the data: `Hosting::run` works through them as they stand in the
// array.
void fromJSON(const base::Json& json, HostingSetup& out) {
    out.request = decodeField<SetupRequest>(json, "request");
    out.steps = decodeField<std::vector<SetupStep>>(json, "steps");
}

}  // namespace vexo::workbench
