// The resume command and the reference of an agent's thread.

#include "Kit/ThreadReference.h"

#include "Kit/Sessions.h"

#include "Base/UserFolders.h"

namespace vexo {

namespace {

// Builds the shell command that resumes an agent's thread and a one-line description of that
// thread for people to read. The command quotes its id and folder, while the description is plain
// text. Both shorten paths below the home folder with a tilde. Agents other than "codex" and
// "copilot" get the claude form, and an id starting with a dash is attached so that it can't be
// read as an option: "-x" gives "claude --resume=-x".
std::string resumeOf(std::string_view agent, std::string_view thread) {
    const std::string id = readableShellQuote(thread);
    const bool optionLike = thread.starts_with('-');
    if (agent == "codex") return std::string("codex resume ") + (optionLike ? "-- " : "") + id;
    const std::string option = agent == "copilot" ? "copilot --session-id" : "claude --resume";
    return option + (optionLike ? "=" : " ") + id;
}

}  // namespace

std::string resumeCommand(std::string_view agent, std::string_view thread, const std::optional<std::string>& folder,
                          std::string_view home) {
    const std::string resume = resumeOf(agent, thread);
    if (!folder) return resume;
    // The tilde stays outside the quotes so the shell expands it.
    const std::string shown = base::abbreviatingHome(*folder, home);
    // With home "/home/me", the folder "/home/me/my app" is shown as "~/my app"; the first two
    // characters are cut and the rest is quoted, giving ~/'my app'. An unshortened path is quoted
    // whole.
    std::string dir = shown == *folder ? readableShellQuote(*folder)
                      : shown == "~"   ? shown
                                       : "~/" + readableShellQuote(std::string_view(shown).substr(2));
    // "&&" keeps the agent from starting in the wrong folder when the cd fails.
    return "cd " + dir + " && " + resume;
}

// The optional parts are simply left out when null, so the text stays a complete sentence without
// them.
std::string threadReference(std::string_view agentTitle, std::string_view thread, std::string_view title,
                            const std::optional<std::string>& sessionName, const std::optional<std::string>& folder,
                            const std::optional<std::string>& transcript, std::string_view home) {
    std::string text = std::string(agentTitle) + " session";
    if (sessionName) text += " \"" + *sessionName + "\"";
    text += " (id " + std::string(thread) + "): " + std::string(title);
    if (folder) text += ". Folder: " + base::abbreviatingHome(*folder, home);
    if (transcript) text += ". Transcript: " + base::abbreviatingHome(*transcript, home);
    return text;
}

}  // namespace vexo
