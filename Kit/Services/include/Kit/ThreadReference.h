#pragma once

// The texts that name an agent's thread outside the application, as the threads list and the
// thread details copy them: the shell command that resumes it in a terminal and a one-paragraph
// reference to it, with paths in the home folder written "~/...". Pure functions; any thread.

#include "Kit/Export.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// "cd <folder> && <resume>", a folder in `home` written "~/..." with the tilde outside the quotes
// (readableShellQuote); only "<resume>" without a folder. <resume> is the thread's agent's own:
// "codex resume <thread>" for "codex", "copilot --session-id <thread>" for "copilot", else
// "claude --resume <thread>". A thread beginning with "-" is given as the option's value after
// "=" (after "--" for codex), so that it never reads as an option.
VEXO_EXPORT std::string resumeCommand(std::string_view agent, std::string_view thread,
                                      const std::optional<std::string>& folder, std::string_view home);

// "<agent> session "<name>" (id <thread>): <title>. Folder: <folder>. Transcript: <file>", each of
// the name, the folder and the transcript only when known; no final full stop.
VEXO_EXPORT std::string threadReference(std::string_view agentTitle, std::string_view thread, std::string_view title,
                                        const std::optional<std::string>& sessionName,
                                        const std::optional<std::string>& folder,
                                        const std::optional<std::string>& transcript, std::string_view home);

}  // namespace vexo
