#pragma once

// The record of one run of an automation: when it began and ended, whether the store started it on
// its own, the agent sessions it started, whether it failed, and one entry per step that started.
// A plain value; the runner makes it, the store keeps the newest of each automation. Any thread.

#include "Kit/Coding.h"
#include "Kit/Forward.h"

#include "Base/Uuid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::clockwork {

struct Run {
    enum class State { running, waiting, done, failed };

    struct Step {
        UUID node;
        std::string name;  // the step's display name when it ran
        std::string kind;  // the raw value of its kind
        State state = State::running;
        Date started;
        std::optional<Date> ended;
        std::optional<std::string> note;
        std::optional<std::string> output;  // at most `outputLimit` characters
        std::optional<std::string> session;
        std::optional<std::string> agent;
        std::optional<std::string> folder;

        friend bool operator==(const Step&, const Step&) = default;
    };

    // How many records the store keeps per automation, newest.
    static constexpr std::size_t kept = 20;
    // How many user-perceived characters of a step's output a record keeps.
    static constexpr std::size_t outputLimit = 20000;

    UUID id;
    Date date;                   // when the run began
    std::optional<Date> ended;   // absent while it goes on
    bool scheduled = false;      // started by the store (a schedule or a feed), not the user
    std::vector<std::string> sessions;
    bool failed = false;
    std::vector<Step> steps;

    // A new record: the id given or a fresh one, not ended, no sessions, not failed, no steps.
    static Run make(std::optional<UUID> id, Date date, bool scheduled);

    // Ended: failed or done by the flag; going on: waiting when a step waits, else running.
    State status() const;
    // How long the run took, or has taken so far, measured to `now`, as `span` writes it.
    std::string duration(Date now) const;
    // "0s", "42s", "1m 0s", "59m 59s", "1h 0m", "25h 1m": whole seconds, halves rounded away from
    // zero, negatives as 0.
    static std::string span(double seconds);

    friend bool operator==(const Run&, const Run&) = default;
};

// "running", "waiting", "done", "failed".
std::string_view toString(Run::State state);

}  // namespace vexo::clockwork

namespace vexo {
template <>
std::optional<clockwork::Run::State> fromString<clockwork::Run::State>(std::string_view text);
}  // namespace vexo
