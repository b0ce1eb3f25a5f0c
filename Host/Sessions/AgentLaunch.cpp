// Planning agent starts: the host's own Claude Code agent and the plug-ins' providers.

#include "Host/AgentLaunch.h"

#include "Base/ProgramSearch.h"

#include "Base/AgentKeys.h"
#include "Base/JsonWriter.h"
#include "Base/TranscriptFolder.h"
#include "Base/Uuid.h"
#include "Kit/Process.h"

#include <algorithm>

namespace vexo::host {

namespace {

// Finds the provider by the exact name it registered under; the first match in registry order wins
// and null means no provider has the name. The pointer returned points into the registry's entry,
// so the entry is also handed out through `keep`, which the caller must hold for as long as it
// uses the provider. `keep` is left as it was when nothing is found.
const Contribution::AgentProvider* providerNamed(const ContributionRegistry& registry, const std::string& name,
                                                 ContributionRegistry::EntryRef& keep) {
    for (const auto& entry : registry.ofKind(ContributionKind::agentProviders)) {
        const auto* provider = entry->contribution.as<Contribution::AgentProvider>();
        if (provider->name == name) {
            keep = entry;
            return provider;
        }
    }
    return nullptr;
}

// Joins the words with single spaces, each quoted for the shell, so a prompt with spaces or quotes
// in it stays one argument when a shell reads the line.
std::string commandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& word : argv) {
        if (!line.empty()) line += ' ';
        line += shellQuote(word);
    }
    return line;
}

// Gives an empty string for a variable that isn't set, so callers treat unset and empty alike.
std::string environmentValue(const base::Environment& environment, const std::string& name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

// The variables every agent terminal gets, then the contributors' additions.
std::map<std::string, std::string> agentEnvironment(const SessionID& id, const LaunchAdditions& additions,
                                                    const LaunchContext& context) {
    std::map<std::string, std::string> environment;
    environment["VEXO_SESSION"] = id.rawValue;
    // The core's own environment has no agent homes: hand the host's on.
    for (const char* name : {"CLAUDE_CONFIG_DIR", "CODEX_HOME", "COPILOT_HOME"})
        if (std::string value = environmentValue(context.environment, name); !value.empty()) environment[name] = value;
    // Assigned after the host's own variables, so a contributor that sets one of the same name
    // replaces it, a PATH included.
    for (const auto& [name, value] : additions.environment) environment[name] = value;
    if (!additions.path.empty()) {
        std::string path;
        // Contributed folders go in front, in order, so their programs are found before the
        // inherited ones: folders /a and /b with an inherited /usr/bin give /a:/b:/usr/bin. The
        // inherited part is a PATH a contributor set, else the host's.
        for (const std::string& folder : additions.path) path += folder + ":";
        std::string inherited = environmentValue(environment, "PATH");
        if (inherited.empty()) inherited = environmentValue(context.environment, "PATH");
        environment["PATH"] = path + inherited;
    }
    return environment;
}

// The session's key, made and kept in the engine home when it has none yet.
std::string sessionKey(const SessionID& id, const LaunchContext& context) {
    if (context.engineHome.empty()) throw SessionError::unavailable();
    try {
        // The same id gets its kept key again, so the MCP configuration, the hook's file and the
        // provider's request of one launch can all carry one key.
        return base::AgentKeys(base::AgentKeys::fileIn(context.engineHome)).keyFor(id.rawValue);
    } catch (const std::exception& error) {
        // Whatever the key store throws becomes a SessionError that carries its text, so a start
        // that can't have a key is refused with a reason instead of running without the tools.
        throw SessionError::failed(std::string("The agent's key for VEXO's tools can't be kept, so the agent can't "
                                               "start: ") + error.what());
    }
}

// A value inside double quotes in a curl configuration file.
std::string curlQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Backslash and double quote are the characters that would end or change the quoted value:
        // a"b becomes "a\"b".
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Joins two texts with a blank line between them. A missing or empty side adds no separator, so
// "A" then nothing stays "A", while "A" then "B" gives both as paragraphs.
std::optional<std::string> joined(std::optional<std::string> first, const std::optional<std::string>& second) {
    if (!second || second->empty()) return first;
    if (!first || first->empty()) return second;
    return *first + "\n\n" + *second;
}

}  // namespace

// Follows the environment in the launch context first: CLAUDE_CONFIG_DIR as it stands, then
// .claude under its HOME. Only when both are unset or empty does it fall back to the lookup in
// base. The transcript search in planLaunch depends on this being the folder the agent itself will
// use.
std::filesystem::path LaunchContext::claudeHome() const {
    if (std::string configured = environmentValue(environment, "CLAUDE_CONFIG_DIR"); !configured.empty())
        return configured;
    if (std::string home = environmentValue(environment, "HOME"); !home.empty()) return std::filesystem::path(home) / ".claude";
    return base::claudeHome();
}

// Merges what the launch contributors add, and the rule differs by field: instructions are joined
// as paragraphs, path folders and arguments are appended in turn, a variable set twice keeps the
// last value, and the folder keeps the first one given.
LaunchAdditions combineAdditions(const ContributionRegistry& registry, const LaunchInfo& info) {
    std::vector<ContributionRegistry::EntryRef> contributors = registry.ofKind(ContributionKind::launchContributors);
    // The sort is stable, so contributors of equal order keep their registry order: orders 5, 1, 5
    // run as the second, the first, then the third. This decides who wins a variable or the
    // folder.
    std::ranges::stable_sort(contributors, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::LaunchContributor>()->order <
               b->contribution.template as<Contribution::LaunchContributor>()->order;
    });
    LaunchAdditions combined;
    for (const auto& entry : contributors) {
        const auto* contributor = entry->contribution.as<Contribution::LaunchContributor>();
        if (!contributor->contribute) continue;
        std::optional<LaunchAdditions> additions = contributor->contribute(info);
        if (!additions) continue;
        combined.instructions = joined(combined.instructions, additions->instructions);
        for (const auto& [name, value] : additions->environment) combined.environment[name] = value;
        combined.path.insert(combined.path.end(), additions->path.begin(), additions->path.end());
        combined.arguments.insert(combined.arguments.end(), additions->arguments.begin(), additions->arguments.end());
        // The first folder wins, so a contributor with a lower order can't be overruled by a later
        // one.
        if (!combined.folder && additions->folder) combined.folder = additions->folder;
    }
    return combined;
}

// Turns a start request into the argv, command, environment and file contents of a launch. The
// files are only listed in the plan, not written here, though the session's key may be made and
// kept on the way. The refusals come first, so a start that is turned down runs no contributor and
// makes no key.
LaunchPlan planLaunch(const AgentStart& start, const ContributionRegistry& registry, const LaunchContext& context) {
    const bool claude = start.agent == kClaudeAgent;
    ContributionRegistry::EntryRef keep;
    // For Claude Code there is no provider and the pointer stays null; for other agents `keep`
    // holds the entry until the provider has built its command further down.
    const Contribution::AgentProvider* provider = claude ? nullptr : providerNamed(registry, start.agent, keep);
    if (!claude && !provider) throw SessionError::unknownAgent(start.agent);
    if (provider && provider->unavailable)
        if (std::optional<std::string> reason = provider->unavailable()) throw SessionError::failed(*reason);
    // Both addresses handed to the agent need the engine's port, so without one there is nothing
    // to plan.
    if (!context.enginePort) throw SessionError::unavailable();

    // A start without a thread gets a new id, which then names the session, its files and its
    // addresses.
    SessionID id = start.thread.value_or(SessionID::newThread());
    // Claude Code takes the id as its session id and needs a UUID there; a provider's agent may
    // use other forms, held only to the general check that follows.
    if (claude && !base::Uuid::fromString(id.rawValue))
        throw SessionError::failed("Claude Code can't run the thread " + id.rawValue + ": its id isn't a session id.");
    // The id ends up in argv, file names, addresses and the environment, so an empty one, one with
    // control characters or one that starts like an option is refused. The cast matters where char
    // is signed: without it a UTF-8 byte such as 0xC3 would be negative and count as below 0x20.
    if (id.rawValue.empty() || id.rawValue.starts_with('@') || id.rawValue.starts_with('-') ||
        std::ranges::any_of(id.rawValue, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        throw SessionError::failed("A session can't be called \"" + id.rawValue + "\".");

    LaunchAdditions additions = combineAdditions(registry, LaunchInfo{id, start.agent, start.folder});
    // Contributors saw the folder that was asked for; from here on the one they chose, if any, is
    // used for the transcript, the provider's request and the working directory alike.
    const std::string folder = additions.folder.value_or(start.folder);
    const std::string origin = "http://127.0.0.1:" + std::to_string(*context.enginePort);
    const std::string endpoint = origin + "/mcp/" + id.rawValue;
    const std::string hook = origin + "/load/hook/" + id.rawValue;
    const std::string key = sessionKey(id, context);
    // Claude Code reads the file named on its command line, a provider's agent the one in its request.
    const std::filesystem::path mcpConfig = context.agentFiles / (id.rawValue + ".mcp.json");

    LaunchPlan plan;
    plan.files = {{mcpConfig, mcpServersConfig(endpoint, key)}};
    plan.title = start.title;
    std::map<std::string, std::string> environment = agentEnvironment(id, additions, context);
    std::string command;
    if (claude) {
        // The hook's command line names the file that holds its key: the key is never an argument
        // that other users of the computer can read while the hook runs.
        const std::filesystem::path hookConfig = context.agentFiles / (id.rawValue + ".hook.curl");
        const std::filesystem::path settings = context.agentFiles / (id.rawValue + ".settings.json");
        plan.files.push_back({hookConfig, hookCurlConfig(hook, key)});
        plan.files.push_back({settings, claudeHookSettings(hookConfig, context.coreProgram)});
        // Looked up under the final folder, since the transcript's path is derived from the folder
        // the agent runs in.
        std::optional<std::filesystem::path> transcript = base::transcriptPath(id.rawValue, folder, context.claudeHome());
        std::error_code error;
        // Resuming needs both a named thread and its transcript on disk. A named thread without a
        // transcript starts fresh under the same id, and an error while looking counts as no
        // transcript instead of throwing.
        const bool resume = start.thread && transcript && std::filesystem::exists(*transcript, error);
        plan.argv = {context.claudeProgram, resume ? "--resume" : "--session-id", id.rawValue,
                     "--mcp-config", mcpConfig.string(), "--settings", settings.string()};
        if (start.model) plan.argv.insert(plan.argv.end(), {"--model", *start.model});
        if (start.permissionMode) plan.argv.insert(plan.argv.end(), {"--permission-mode", *start.permissionMode});
        if (additions.instructions && !additions.instructions->empty())
            plan.argv.insert(plan.argv.end(), {"--append-system-prompt", *additions.instructions});
        plan.argv.insert(plan.argv.end(), additions.arguments.begin(), additions.arguments.end());
        // The prompt must stay last: after "--" nothing is read as an option, so a prompt that
        // begins with a dash is still a prompt, and arguments added behind it would be taken as
        // text.
        if (start.prompt && !start.prompt->empty()) plan.argv.insert(plan.argv.end(), {"--", *start.prompt});
        command = commandLine(plan.argv);
    } else {
        AgentRequest request(id, folder, start.prompt, start.model);
        request.mcp = URL(endpoint);
        request.mcpKey = key;
        request.mcpConfig = mcpConfig;
        request.loadHook = URL(hook);
        request.instructions = additions.instructions;
        request.arguments = additions.arguments;
        request.permissionMode = start.permissionMode;
        request.effort = start.effort;
        // The provider gets the whole request and decides how its program uses it; the
        // instructions and contributed arguments take effect only through the command it returns.
        AgentProgram program = provider->command(request);
        // Applied last, so the provider's variables win over the contributors' and the host's.
        for (const auto& [name, value] : program.environment) environment[name] = value;
        command = program.command;
        // The argv wraps the command in a login shell, while the launch below carries the bare
        // command; it must be built before the command is moved away.
        plan.argv = inLoginShell(command);
    }
    plan.launch = SessionLaunch{id, std::move(command), folder, std::move(environment), start.agent};
    return plan;
}

// Tells why a planned launch can't work, or nothing when no problem is found. The folder is
// checked for every agent, the program only for Claude Code, because a provider's argv starts with
// the login shell and not with its own program.
std::optional<std::string> launchProblem(const LaunchPlan& plan, const LaunchContext& context) {
    const SessionLaunch& launch = plan.launch;
    std::error_code error;
    if (launch.workingDirectory && !std::filesystem::is_directory(*launch.workingDirectory, error))
        return "The folder " + *launch.workingDirectory + " doesn't exist any more, so the agent can't start in it.";
    if (launch.agent != kClaudeAgent || plan.argv.empty()) return std::nullopt;
    const std::string& program = plan.argv.front();
    // The terminal's PATH: the launch's own, else the host's, which the core it started has.
    std::string path = environmentValue(launch.environment, "PATH");
    if (path.empty()) path = environmentValue(context.environment, "PATH");
    // A name with a slash is a path and is tested directly, as a shell would do; a bare name is
    // searched for along PATH.
    const bool found = program.find('/') != std::string::npos ? base::isExecutableFile(program)
                                                                : base::findProgram(program, path).has_value();
    if (found) return std::nullopt;
    return "Claude Code isn't installed here: " + program +
           " isn't a program on this computer. Install it, or name its program in Settings › General.";
}

// The command is one argument to -c, so the shell parses it, after reading the login profile
// because of -l.
std::vector<std::string> inLoginShell(const std::string& command) { return {loginShell(), "-l", "-c", command}; }

std::string mcpServersConfig(const std::string& endpoint, const std::string& key) {
    base::Json server = base::Json::object({{"type", "http"},
                                            {"url", endpoint},
                                            {"headers", base::Json::object({{"Authorization", "Bearer " + key}})}});
    base::Json config = base::Json::object({{"mcpServers", base::Json::object({{"vexo", std::move(server)}})}});
    return *base::writeJson(config, {.layout = base::JsonLayout::pretty, .slash = base::JsonSlash::plain}) + "\n";
}

std::string hookCurlConfig(const std::string& hookURL, const std::string& key) {
    return "url = " + curlQuoted(hookURL) + "\nheader = " + curlQuoted("Authorization: Bearer " + key) + "\n";
}

// `status` is pasted as JSON text into a single-quoted printf format, so it must hold no single
// quote and no percent sign. With {"state":"idle"} and the session t1, the core program is given
// {"terminal":"t1","status":{"state":"idle"}}. An empty name or one with other characters sends
// nothing, and the line exits with 0 in each case, so a failed report doesn't reach the agent as a
// failed hook.
std::string statusHookCommand(const std::filesystem::path& coreProgram, const std::string& status) {
    // The terminal's name comes from the environment, checked before it goes into the JSON; the
    // shell never parses it. The hook's own input is not the core's: the parameters are piped.
    return "case \"$VEXO_SESSION\" in ''|*[!A-Za-z0-9_-]*) exit 0;; esac; printf '{\"terminal\":\"%s\",\"status\":" +
           status + "}' \"$VEXO_SESSION\" | " + shellQuote(coreProgram.string()) + " set - >/dev/null 2>&1; exit 0";
}

// Builds the settings file that ties the agent's hooks to the engine and, when the core program is
// known, to status reports. Without the core program only the engine's PreToolUse hook remains.
std::string claudeHookSettings(const std::filesystem::path& hookConfig,
                               const std::optional<std::filesystem::path>& coreProgram) {
    auto command = [](std::string line, int seconds) {
        return base::Json::object({{"type", "command"}, {"command", std::move(line)}, {"timeout", seconds}});
    };
    // Without a matcher the key is left out altogether, as for UserPromptSubmit and Stop, which
    // concern no particular tool.
    auto group = [](std::optional<std::string> matcher, base::Json hook) {
        base::JsonObject entry;
        if (matcher) entry.push_back({"matcher", *matcher});
        entry.push_back({"hooks", base::Json::array({std::move(hook)})});
        return base::Json(std::move(entry));
    };
    // curl gives up after 2 seconds, well inside the hook's own limit of 5, and -f makes an HTTP
    // error a failure instead of passing the error page on as the hook's output.
    const std::string engineHook = "curl -sf -m 2 -K " + shellQuote(hookConfig.string());
    base::JsonArray preToolUse{group("Agent|Task|Workflow", command(engineHook, 5))};
    base::JsonObject hooks;
    if (coreProgram) {
        // A status hook the agent ends early loses the state it carried (the agent waiting for
        // permission would show as working), and on a machine busy enough a start of the core
        // program takes seconds: it has the time an agent gives a hook by default.
        auto status = [&](const std::string& value) { return command(statusHookCommand(*coreProgram, value), 60); };
        const std::string working = R"({"state":"working"})";
        // A second group beside the engine's, matching every tool, so a delegating tool such as
        // Task triggers both hooks.
        preToolUse.push_back(group("*", status(working)));
        hooks.push_back({"UserPromptSubmit", base::Json::array({group(std::nullopt, status(working))})});
        hooks.push_back({"PostToolUse", base::Json::array({group("*", status(working))})});
        // The three prompts all report a blocked agent and differ only in the kind, which tells
        // what it waits for.
        hooks.push_back(
            {"Notification",
             base::Json::array({group("permission_prompt", status(R"({"state":"blocked","kind":"permission"})")),
                                group("elicitation_dialog", status(R"({"state":"blocked","kind":"question"})")),
                                group("trust_prompt", status(R"({"state":"blocked","kind":"trust"})"))})});
        // The end of a turn sets the session back to idle; without it the last working report
        // would stand.
        hooks.push_back({"Stop", base::Json::array({group(std::nullopt, status(R"({"state":"idle"})"))})});
    }
    // Added only now because `preToolUse` is moved from and had to have its status group first;
    // inserting at the front puts PreToolUse ahead of the other events in the file.
    hooks.insert(hooks.begin(), {"PreToolUse", base::Json(std::move(preToolUse))});
    base::Json settings = base::Json::object({{"hooks", base::Json(std::move(hooks))}});
    return *base::writeJson(settings, {.layout = base::JsonLayout::pretty, .slash = base::JsonSlash::plain}) + "\n";
}

}  // namespace vexo::host
