// The three status vocabularies of the service and the states' words.

#include "API/RunState.h"

#include <array>

namespace vexo::conveyor {

namespace {

struct Names {
    std::string_view raw;
    std::string_view word;
};

// The order must follow `Value`: `fromRawValue` casts an index here to a state, and `rawValue` and
// `word` index by the state. Index 3 is `success`, read as "success" and shown as "Passed".
constexpr std::array<Names, 7> names{{
    {"queued", "Queued"},
    {"running", "Running"},
    {"canceling", "Canceling"},
    {"success", "Passed"},
    {"failure", "Failed"},
    {"canceled", "Canceled"},
    {"skipped", "Skipped"},
}};

}  // namespace

std::optional<RunState> RunState::fromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].raw == text) return RunState(static_cast<Value>(i));
    return std::nullopt;
}

// A run's other statuses are matched against the raw values, so this mapping can give `canceling`,
// which those for jobs and steps cannot.
RunState RunState::ofRun(std::string_view status) {
    if (status == "captured") return queued;
    std::optional<RunState> state = fromRawValue(status);
    return state ? *state : RunState(queued);
}

// A job with status "running" and result "failure" is already `failure`. An absent or unlisted
// result equals none of the three texts, so the status decides.
RunState RunState::ofJob(std::string_view status, std::optional<std::string_view> result) {
    if (result == "success") return success;
    if (result == "failure") return failure;
    if (result == "canceled") return canceled;
    if (status == "running" || status == "saving" || status == "cleanup") return running;
    if (status == "success") return success;
    if (status == "failure") return failure;
    if (status == "canceled") return canceled;
    return queued;
}

// Steps say "succeeded" and "failed"; a job's "success" or "failure" passed here would come out as
// `queued` and so count as open.
RunState RunState::ofStep(std::string_view status) {
    if (status == "running") return running;
    if (status == "succeeded") return success;
    if (status == "failed") return failure;
    if (status == "canceled") return canceled;
    if (status == "skipped") return skipped;
    return queued;
}

std::string_view RunState::rawValue() const { return names[value_].raw; }

std::string_view RunState::word() const { return names[value_].word; }

}  // namespace vexo::conveyor
