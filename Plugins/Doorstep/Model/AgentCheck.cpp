// The welcome's look outwards: whether Claude Code answers where threads start it, and whether
// the two window permissions are held.

#include "Model/WelcomeModel.h"

#include "Kit/AgentBinary.h"
#include "Kit/Process.h"
#include "Kit/URL.h"
#include "Kit/WindowMirrors.h"

#include "Base/TextShaping.h"
#include "Runtime/Background.h"

namespace vexo::doorstep {

namespace {

// Claude Code's published installer line; it installs into ~/.local/bin, where the lookup looks.
constexpr std::string_view defaultInstallCommand = "curl -fsSL https://claude.ai/install.sh | bash";

std::string firstWord(std::string_view output) {
    // Trimmed, the text starts with its first word (or is empty).
    std::string_view text = base::text::trimmed(output);
    return std::string(text.substr(0, text.find(' ')));
}

// Where threads find "claude": the PATH this program runs with and the usual install folders, then
// the login shell's PATH. Made outside the coroutine, as g++ 12 miscompiles capturing lambdas made
// inside one.
std::function<std::optional<std::string>()> claudeLookup(double timeout) {
    return [timeout] { return AgentBinary("claude", {.shellWait = timeout}).locate(); };
}

}  // namespace

void WelcomeModel::checkClaude() {
    claude.set(ClaudeCheck::checking());
    scope_->task([weak = weak_from_this(), scope = scope_, timeout = options_.checkTimeout] {
        return runCheck(weak, scope, timeout);
    });
}

rt::Task<void> WelcomeModel::runCheck(std::weak_ptr<WelcomeModel> weak, std::shared_ptr<PluginScope> scope,
                                      double timeout) {
    std::optional<std::string> program = co_await rt::background(claudeLookup(timeout));
    std::string version;
    bool succeeded = false;
    if (program) {
        ProcessRequest request{.program = ProcessRequest::executable(URL::fileURL(*program), {"--version"}),
                               .timeout = timeout};
        ProcessResult result = co_await scope->run(std::move(request));
        version = firstWord(result.output);
        succeeded = result.succeeded();
    }
    // Unloading the plug-in stops the program and disposes the scope: what the stopped program left
    // says nothing about Claude Code, so the check is dropped rather than taken as missing.
    std::shared_ptr<WelcomeModel> self = weak.lock();
    if (!self || scope->isDisposed()) co_return;
    self->claude.set(succeeded && !version.empty() ? ClaudeCheck::found(version) : ClaudeCheck::missing());
    scope->log("welcome.claude", succeeded ? version : "missing");
}

void WelcomeModel::refreshGrants() {
    std::map<MirrorGrant, bool> now;
    for (MirrorGrant grant : allMirrorGrants) now[grant] = WindowMirrors::has(grant);
    grants.set(std::move(now));
}

std::string WelcomeModel::installCommand() const {
    std::optional<std::string> setting = scope_->settings()->string("installCommand");
    return setting && !setting->empty() ? *setting : std::string(defaultInstallCommand);
}

}  // namespace vexo::doorstep
