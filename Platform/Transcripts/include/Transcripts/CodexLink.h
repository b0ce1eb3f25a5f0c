#pragma once

// The link files that tie host sessions to Codex threads, in the Codex link folder: one file per
// host session (or per Codex thread a session resumes under its own id), named by that id, holding
// two lines, each ended by a line feed: the Codex thread id (empty while unknown) and the folder
// the session was launched in. The Codex provider writes them; the chat plug-in reads them.
// Names that are not one plain path component, or that begin with "." (the provider's own files),
// are never link files: nothing is read, written or removed under them. Any thread; nothing throws.

#include "Base/Dates.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::transcripts {

struct CodexLink {
    std::optional<std::string> thread;  // absent while unbound
    std::string folder;
    // When the file was made: its birth time, else (on file systems without one) its last status
    // change, which for an unbound link is its making; the distant past when neither can be read.
    base::Date created = base::Date::min();

    friend bool operator==(const CodexLink&, const CodexLink&) = default;
};

namespace CodexLinks {

bool isLinkName(std::string_view name);

// The link file `name` of the folder; none when it is missing, unreadable or no link name.
std::optional<CodexLink> read(const std::filesystem::path& folder, std::string_view name);

// Every link file of the folder, by name; none for a folder that cannot be listed.
std::map<std::string, CodexLink> all(const std::filesystem::path& folder);

// Writes the two lines in place (the file keeps its birth time), making the folder first.
// False when the name is no link name or the write fails.
bool write(const std::filesystem::path& folder, std::string_view name, const std::optional<std::string>& thread,
           std::string_view linkFolder);

// Removes the link file; false when the name is no link name or nothing was removed.
bool remove(const std::filesystem::path& folder, std::string_view name);

}  // namespace CodexLinks

}  // namespace vexo::transcripts
