#pragma once

// The values of the welcome conversation: its steps in order, the roles a user picks from, the
// state of the agent check and the starter prompts of the last step.

#include <optional>
#include <string>
#include <string_view>

namespace vexo::doorstep {

enum class Step { work, projects, claude, grants, start };
inline constexpr Step allSteps[] = {Step::work, Step::projects, Step::claude, Step::grants, Step::start};
std::string_view toString(Step step);
std::optional<Step> stepFromString(std::string_view text);

// A role's raw value is also its title: the chip's label and the recorded work answer.
enum class Role { engineering, design, research, writing, other };
inline constexpr Role allRoles[] = {Role::engineering, Role::design, Role::research, Role::writing, Role::other};
std::string_view toString(Role role);
std::optional<Role> roleFromString(std::string_view text);

struct ClaudeCheck {
    enum class State { checking, found, missing };
    State state = State::checking;
    std::string version;  // what the program printed first, when found

    static ClaudeCheck checking() { return {}; }
    static ClaudeCheck found(std::string version) { return {State::found, std::move(version)}; }
    static ClaudeCheck missing() { return {State::missing, {}}; }
    friend bool operator==(const ClaudeCheck&, const ClaudeCheck&) = default;
};

struct Starter {
    std::string symbol;
    std::string title;  // also its identity
    std::string detail;
    std::string prompt;
    friend bool operator==(const Starter&, const Starter&) = default;
};

}  // namespace vexo::doorstep
