#pragma once

// The folder-trust question of fake-claude. A home that holds the file "fake-trust" lists the
// folders the person trusts, one a line; there, a start in any other folder first asks whether to
// trust it, as Claude Code does: "❯ 1. Yes, I trust this folder" or "2. No, exit", answered with
// the arrow keys and Enter or a digit. The Notification hook "trust_prompt" runs while it asks.
// Without the file every folder is trusted.

#include <filesystem>
#include <string>

namespace vexo::fakeagent {

class Hooks;
class InputReader;
class Screen;

// True when the folder is trusted, or the person trusted it now (it is then added to the list);
// false when they chose to exit or the input ended.
bool askTrust(Screen& screen, InputReader& input, const Hooks& hooks, const std::string& sessionId,
              const std::string& cwd, const std::filesystem::path& home);

}  // namespace vexo::fakeagent
