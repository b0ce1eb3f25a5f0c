#pragma once

// The state of a run, a job or a step, from the service's status texts: one word to show and
// whether it still counts as open. Each kind has its own vocabulary; texts outside it are queued.
// A plain value, any thread.

#include <optional>
#include <string_view>

namespace vexo::conveyor {

class RunState {
public:
    enum Value { queued, running, canceling, success, failure, canceled, skipped };

    constexpr RunState(Value value = queued) : value_(value) {}
    // Exactly the seven raw values ("queued" ... "skipped").
    static std::optional<RunState> fromRawValue(std::string_view text);
    // A run's "status"; "captured" is queued.
    static RunState ofRun(std::string_view status);
    // A job's "result" ("success", "failure", "canceled") decides first, then its "status".
    static RunState ofJob(std::string_view status, std::optional<std::string_view> result);
    // A step's "status" ("succeeded", "failed", ...).
    static RunState ofStep(std::string_view status);

    constexpr Value value() const { return value_; }
    std::string_view rawValue() const;
    // "Queued", "Running", "Canceling", "Passed", "Failed", "Canceled", "Skipped".
    std::string_view word() const;
    // Queued, running or canceling.
    constexpr bool isOpen() const { return value_ == queued || value_ == running || value_ == canceling; }

    friend constexpr bool operator==(RunState, RunState) = default;

private:
    Value value_;
};

}  // namespace vexo::conveyor
