// Reading a session's name from the Copilot CLI's workspace.yaml.

#include "Workspace.h"

#include "Base/FileIO.h"

#include <exception>
#include <vector>

namespace vexo::wingman {
namespace {

// Finds a session's name in workspace.yaml by scanning lines instead of parsing YAML. read loads
// the file and hands its text to parse, which splits it into lines, looks for "name:" and decodes
// the value by its first character: block, quoted or plain. The trimming and replacing helpers
// work on views or copies, and a failed read gives an empty Workspace.
std::string_view trimBlanksAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view trimBlanksAndLineEnds(std::string_view text) {
    auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && edge(text.front())) text.remove_prefix(1);
    while (!text.empty() && edge(text.back())) text.remove_suffix(1);
    return text;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is not itself replaced: four
    // backslashes become two, not one.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

Workspace Workspace::read(const std::filesystem::path& file) {
    try {
        return parse(base::readTextFile(file));
    } catch (const std::exception&) {
        return {};
    }
}

Workspace Workspace::parse(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0;;) {
        std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) break;
        from = end + 1;
    }

    Workspace workspace;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The key must start in the first column, so an indented "name:" inside another mapping is
        // not taken.
        if (!lines[i].starts_with("name:")) continue;
        std::string_view value = trimBlanksAndTabs(lines[i].substr(5));
        std::string name;
        if (value.starts_with('|') || value.starts_with('>')) {
            const bool folded = value.front() == '>';
            std::string block;
            bool first = true;
            // Advancing i here consumes the block, so its lines are not searched for keys. Lines "
            // a" and "  b" become "a\nb" after "|" and "a b" after ">".
            for (; i + 1 < lines.size() && (lines[i + 1].empty() || lines[i + 1].starts_with("  ")); ++i) {
                if (!first) block += folded ? ' ' : '\n';
                block += lines[i + 1].empty() ? std::string_view() : lines[i + 1].substr(2);
                first = false;
            }
            name = trimBlanksAndLineEnds(block);
        } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            name = replacedAll(replacedAll(std::string(value.substr(1, value.size() - 2)), "\\\"", "\""), "\\\\", "\\");
        } else if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            name = replacedAll(std::string(value.substr(1, value.size() - 2)), "''", "'");
        } else {
            name = value;
        }
        // A later "name:" line replaces an earlier one, and an empty value clears it.
        workspace.name = name.empty() ? std::nullopt : std::optional<std::string>(std::move(name));
    }
    return workspace;
}

}  // namespace vexo::wingman
