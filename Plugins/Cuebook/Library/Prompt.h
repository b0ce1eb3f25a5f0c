#pragma once

// The two records of the prompt libraries: `PromptLibrary`, one configured library folder (kept in
// the plug-in's storage under "libraries"), and `Prompt`, one Markdown file found in a library.
// Plain values; any thread.

#include "PromptSearch.h"

#include "Base/Json.h"
#include "Base/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cuebook {

struct PromptLibrary {
    vexo::base::Uuid id;
    std::string name;
    // As stored: absolute, with the home folder written as a leading "~".
    std::string path;
    // The address it was cloned from, never holding a password.
    std::optional<std::string> remote;

    // `path` with the tilde expanded; every file operation goes through it.
    std::filesystem::path folder() const;
    // Whether an entry ".git" (file or folder) is directly inside the folder; read on every call.
    bool isRepo() const;

    friend bool operator==(const PromptLibrary&, const PromptLibrary&) = default;
};

vexo::base::Json toJSON(const PromptLibrary& library);
// Requires "id", "name" and "path"; throws vexo::DecodingError otherwise.
void fromJSON(const vexo::base::Json& json, PromptLibrary& out);

struct Prompt {
    enum class Kind { prompt, skill, global };

    vexo::base::Uuid library;
    // Relative to the library folder, "/"-joined, with its extension.
    std::string relative;
    std::string title;
    std::string body;
    // Folder names from the library root to the file's folder; {"skills"} for a skill, {"global"}
    // for the global instructions.
    std::vector<std::string> section;
    Kind kind = Kind::prompt;
    // The title, relative path and body as the search compares them (PromptSearch.h), made when the
    // prompt is read or written.
    SearchTexts searchable;

    // A prompt with its search texts made.
    static Prompt make(vexo::base::Uuid library, std::string relative, std::string title, std::string body,
                       std::vector<std::string> section, Kind kind);

    // The library's id in upper case, "/" and `relative`: the identity views select by.
    std::string id() const;

    friend bool operator==(const Prompt&, const Prompt&) = default;
};

// The relative path of a library's global instructions.
inline constexpr std::string_view globalFile = "global/AGENTS.md";

}  // namespace cuebook
