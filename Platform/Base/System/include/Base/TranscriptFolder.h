#pragma once

// Where the agents keep their transcripts: Claude Code's configuration home, the folder key that
// names a working folder's transcript folder under "projects", and the path of one thread's
// transcript; the Codex CLI's home, and the folder of the links that tie host sessions to Codex
// threads. One rule for the engine and every plug-in that finds transcripts. Pure functions, any
// thread (the environment must not change while another thread reads it).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::base {

// $CLAUDE_CONFIG_DIR taken as a path exactly as written, when it is set and not empty; else
// ".claude" in the home folder. Read on every call.
std::filesystem::path claudeHome();

// $CODEX_HOME taken as a path exactly as written, when it is set and not empty; else ".codex" in
// the home folder. Read on every call.
std::filesystem::path codexHome();

// The folder of the Codex link files, "VEXO/Codex" in the data folder ($XDG_DATA_HOME): one file
// per host session (or resumed Codex thread), named by its id, whose first line is the Codex thread
// id (empty while unknown) and whose second line is the folder. The Codex provider writes them and
// the chat plug-in reads them.
std::filesystem::path codexLinkFolder();

// The folder key of a working folder: the text as given (nothing standardised, a trailing slash
// kept), where every user-perceived character that is an ASCII letter or digit stays and every
// other one (slash, dot, space, a non-ASCII letter, an emoji sequence, a CR LF pair) becomes one
// "-". "/Users/a/my.app" gives "-Users-a-my-app".
std::string transcriptFolderKey(std::string_view folder);

// Whether a thread id can name a file: one plain path component, not empty, not "." or "..", and
// free of "/" and NUL. Ids come from agents and tool arguments; only such ids reach a path.
bool isPlainThreadID(std::string_view id);

// home/"projects"/key of the folder/id".jsonl"; nothing when the id is not plain. Does not look
// at the disk.
std::optional<std::filesystem::path> transcriptPath(std::string_view id, std::string_view folder,
                                                    const std::filesystem::path& home);

}  // namespace vexo::base
