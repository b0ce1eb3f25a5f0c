// Raw texts of the welcome's steps and roles.

#include "Model/Steps.h"

namespace vexo::doorstep {

// Turns steps and roles into stored texts and back; each lookup walks its list of values and
// compares against toString, so both directions share one set of texts.
std::string_view toString(Step step) {
    switch (step) {
    case Step::work: return "work";
    case Step::projects: return "projects";
    case Step::claude: return "claude";
    case Step::grants: return "grants";
    case Step::start: return "start";
    }
    return "work";
}

// The match is exact: "claude" gives Step::claude, while "Claude" or an empty text gives nullopt.
std::optional<Step> stepFromString(std::string_view text) {
    for (Step step : allSteps)
        if (toString(step) == text) return step;
    return std::nullopt;
}

std::string_view toString(Role role) {
    switch (role) {
    case Role::engineering: return "Engineering";
    case Role::design: return "Design";
    case Role::research: return "Research";
    case Role::writing: return "Writing";
    case Role::other: return "Something else";
    }
    return "Engineering";
}

// A role is found by its title, so "Something else" gives Role::other and "other" gives nullopt.
std::optional<Role> roleFromString(std::string_view text) {
    for (Role role : allRoles)
        if (toString(role) == text) return role;
    return std::nullopt;
}

}  // namespace vexo::doorstep
