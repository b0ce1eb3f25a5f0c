// The welcome's look outwards: whether Claude Code answers through the login shell, and whether
// the two window permissions are held.

#include "Model/WelcomeModel.h"

#include "Kit/Process.h"
#include "Kit/WindowMirrors.h"

#include "Base/TextShaping.h"

namespace vexo::doorstep {

namespace {

// Fixed: nothing the user types goes into it.
constexpr std::string_view checkCommand =
    R"(export PATH="$PATH:$HOME/.local/bin:$HOME/.claude/local"; claude --version)";

// Claude Code's published installer line; it installs into ~/.local/bin, which the check adds.
constexpr std::string_view defaultInstallCommand = "curl -fsSL https://claude.ai/install.sh | bash";

std::string firstWord(std::string_view output) {
    // Trimmed, the text starts with its first word (or is empty).
    std::string_view text = base::text::trimmed(output);
    return std::string(text.substr(0, text.find(' ')));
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
    ProcessRequest request{.program = ProcessRequest::shell(std::string(checkCommand)), .timeout = timeout};
    ProcessResult result = co_await scope->run(std::move(request));
    std::shared_ptr<WelcomeModel> self = weak.lock();
    if (!self) co_return;
    std::string version = firstWord(result.output);
    const bool succeeded = result.succeeded();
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
