#pragma once

// The name of a Copilot CLI session from its workspace.yaml: a line reader for the top-level key
// "name" (plain, double- or single-quoted, or a "|" or ">" block), not a general YAML parser.
// Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::wingman {

struct Workspace {
    std::optional<std::string> name;

    // Reads the file; no name when it cannot be read.
    static Workspace read(const std::filesystem::path& file);
    static Workspace parse(std::string_view text);

    friend bool operator==(const Workspace&, const Workspace&) = default;
};

}  // namespace vexo::wingman
