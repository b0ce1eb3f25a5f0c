#pragma once

// Planning one agent start: which program runs in the terminal, with which arguments, folder,
// environment and configuration files. The Claude Code agent ("claude") is the host's own: its
// program (the host setting "vexo.agents.claude", default "claude") runs directly with the
// session id, an --mcp-config file naming the engine's MCP endpoint for the session and a
// --settings file holding the pre-tool-use hook that asks the engine and the status hooks that set
// the session's terminal status in the core. Other agents come from the
// providers plug-ins registered: the provider turns an AgentRequest into a shell command line,
// which runs in the user's login shell.
//
// Every request an agent sends the engine carries its session's key (base::AgentKeys, kept in the
// engine home) as a bearer credential. The key only goes where no other user of the computer can
// read it: into the agent's private files (written 0600), or its environment; never into a command
// line. Before either, every launch contributor adds to the
// launch, in ascending order: instructions are joined by blank lines, environment entries and
// arguments are added in turn, path entries go before the inherited PATH, and the first folder
// given replaces the start's folder.
//
// Nothing here runs anything; the files are written by whoever starts the plan. Main thread (the
// providers' and contributors' closures run here).

#include "Host/ContributionRegistry.h"

#include "Base/Process.h"
#include "Kit/Launch.h"
#include "Kit/Sessions.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::host {

inline constexpr std::string_view kClaudeAgent = "claude";

struct LaunchContext {
    std::string claudeProgram = "claude";
    std::optional<std::uint16_t> enginePort;  // nothing while the engine is not known to run
    std::filesystem::path agentFiles;         // where the agents' configuration files go
    std::filesystem::path engineHome;         // where the agents' keys are kept; empty: no engine
    std::optional<std::filesystem::path> coreProgram;  // the terminal core program; no status hooks without
    base::Environment environment;            // the host's own

    // Claude Code's configuration home in that environment: CLAUDE_CONFIG_DIR when set and not
    // empty, else ".claude" in the home folder.
    std::filesystem::path claudeHome() const;
};

struct LaunchPlan {
    // What `launch` reports: one shell command line, every word from data quoted.
    SessionLaunch launch;
    // What the terminal runs.
    std::vector<std::string> argv;
    std::optional<std::string> title;
    // Files to write before the start: path and content.
    std::vector<std::pair<std::filesystem::path, std::string>> files;
};

// The additions of every contributor for the launch, combined as described above.
LaunchAdditions combineAdditions(const ContributionRegistry& registry, const LaunchInfo& info);

// Makes the session's key when it has none yet. Throws SessionError: unknownAgent for a name no
// provider has; unavailable while the engine's port or home is unknown; failed when the provider
// says it cannot be used now, the thread id cannot name a Claude Code session or the key cannot be
// kept.
LaunchPlan planLaunch(const AgentStart& start, const ContributionRegistry& registry, const LaunchContext& context);

// Why the plan cannot start, found before its terminal would fail where nobody reads it: its folder
// is gone, or Claude Code's program is neither an executable file nor found on the agent's PATH
// (the launch's own, else the context's). Nothing when it can start.
std::optional<std::string> launchProblem(const LaunchPlan& plan, const LaunchContext& context);

// The argument vector that runs the command line in the user's login shell.
std::vector<std::string> inLoginShell(const std::string& command);

// The MCP configuration of a session in the form Claude Code and the Copilot CLI read: the engine's
// endpoint as the HTTP server "vexo", with the session's key in its Authorization header.
std::string mcpServersConfig(const std::string& endpoint, const std::string& key);
// The curl configuration of the pre-tool-use hook: the hook's URL and the key's header.
std::string hookCurlConfig(const std::string& hookURL, const std::string& key);
// The settings that install the pre-tool-use hook asking the engine before subagents, tasks and
// workflows start (curl with the configuration file `hookConfig`), and, with a core program, the
// status hooks: a submitted prompt and every tool
// use set the session's terminal status "working"; a permission, question or folder-trust
// notification "blocked" with the kind "permission", "question" or "trust"; the end of a turn
// "idle". Each runs the core program's `set` on the terminal named by VEXO_SESSION in the hook's
// environment (a name of letters, digits, "-" and "_" only).
std::string claudeHookSettings(const std::filesystem::path& hookConfig,
                               const std::optional<std::filesystem::path>& coreProgram);
// The shell command of one status hook: `status` is the status as the core stores it.
std::string statusHookCommand(const std::filesystem::path& coreProgram, const std::string& status);

}  // namespace vexo::host
