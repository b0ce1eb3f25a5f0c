// The machine_load tool description and the pre-tool-use hook settings that fetch the hook answer.
#include "Wire/MachineLoad.h"

namespace vexo::wire {

namespace {

// One word for a POSIX shell: single quotes, with each quote inside closed, escaped and reopened.
std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace

const JSON& MachineLoad::tool() {
    static const JSON description = JSON::object({
        {"name", toolName},
        {"description",
         "How hard this computer is working right now: CPU, GPU, memory and disk, each ok, warning or critical, how "
         "many Claude Code sessions are running, and how much more work to start. Call it before starting "
         "subagents, a workflow, more sessions, or parallel builds or tests."},
        {"inputSchema", JSON::object({{"type", "object"}, {"properties", JSON::object()}})},
    });
    return description;
}

// The URL comes from whoever configures the hook; quoted, it can never become more than curl's one argument.
std::string MachineLoad::hookSettings(std::string_view url) {
    JSON hook = JSON::object({
        {"type", "command"},
        {"command", "curl -sf -m 2 " + shellQuoted(url)},
        {"timeout", 5},
    });
    JSON entry = JSON::object({{"matcher", "Agent|Task|Workflow"}, {"hooks", JSON::array({hook})}});
    return JSON::object({{"hooks", JSON::object({{"PreToolUse", JSON::array({entry})}})}}).data();
}

}  // namespace vexo::wire
