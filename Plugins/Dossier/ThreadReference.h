#pragma once

// The texts the details panel copies about a thread: the shell command that resumes it in a
// terminal, and a one-paragraph reference to it, with the quoting and home-relative paths they use.
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace vexo::dossier {

// POSIX shell quoting: a text of letters and digits of any script and "-_./=:@%+," stays as it is;
// any other text goes in single quotes, each quote in it written '\''. The empty text gives ''.
std::string shellQuote(std::string_view text);

// "~" for the home folder itself, "~/rest" below it, the path unchanged elsewhere. No quoting.
std::string tilde(std::string_view path, std::string_view home);

// "cd <folder> && claude --resume <thread>", the folder under home written "~/..." with the tilde
// outside the quotes; only "claude --resume <thread>" without a folder.
std::string resumeCommand(std::string_view thread, const std::optional<std::string>& folder, std::string_view home);

// "Claude Code session "<name>" (id <thread>): <title>. Folder: <folder>. Transcript: <file>",
// each of the name, the folder and the transcript only when known.
std::string threadReference(std::string_view thread, std::string_view title,
                            const std::optional<std::string>& sessionName, const std::optional<std::string>& folder,
                            const std::optional<std::string>& transcript, std::string_view home);

}  // namespace vexo::dossier
