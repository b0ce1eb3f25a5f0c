// Tool symbols, display titles and status words.

#include "Activity/ToolRow.h"

#include "Activity/ActivityGroup.h"

#include <array>
#include <utility>

namespace vexo::parley {

// Turns an agent's tool names into symbols and display titles, and a call's outcome into its
// status word. Known names come from a fixed table; names starting with "mcp__" get their own
// symbol and are split into server and tool at double underscores. A name that fits neither
// pattern still gets a general symbol and is shown as written.
std::string ToolRow::symbol(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> symbols{{
        {"Bash", "terminal"},
        {"Read", "doc.text"},
        {"Write", "square.and.pencil"},
        {"Edit", "pencil"},
        {"MultiEdit", "pencil"},
        {"NotebookEdit", "pencil"},
        {"Grep", "magnifyingglass"},
        {"Glob", "magnifyingglass"},
        {"ToolSearch", "magnifyingglass"},
        {"WebFetch", "globe"},
        {"WebSearch", "globe"},
        {"Agent", "person.2"},
        {"Task", "person.2"},
        {"TodoWrite", "checklist"},
        {"TaskCreate", "checklist"},
        {"TaskUpdate", "checklist"},
    }};
    for (const auto& [tool, symbol] : symbols)
        if (tool == name) return std::string(symbol);
    return name.starts_with("mcp__") ? "puzzlepiece.extension" : "wrench.and.screwdriver";
}

std::string ToolRow::title(std::string_view name) {
    if (!name.starts_with("mcp__")) return std::string(name);
    // 5 is the length of "mcp__".
    const std::string_view rest = name.substr(5);
    const std::size_t split = rest.find("__");
    // Without a second separator, as in "mcp__files", the whole name is shown unchanged.
    if (split == std::string_view::npos) return std::string(name);
    std::string title(rest.substr(0, split));
    title += " \u00b7 ";
    // For "mcp__files__read__text" the title so far is "files · " and the tail "read__text", which
    // the loop appends as "read_text".
    std::string_view tail = rest.substr(split + 2);
    // The remaining parts joined with single underscores.
    for (bool first = true;; first = false) {
        const std::size_t next = tail.find("__");
        if (!first) title += '_';
        title += tail.substr(0, next);
        // Must leave before the next line: `npos + 2` would wrap round to 1.
        if (next == std::string_view::npos) break;
        tail.remove_prefix(next + 2);
    }
    return title;
}

std::string ToolRow::statusWord() const {
    // Tested first, so a stopped call that also counts as denied reads "Stopped".
    if (isStoppedCall()) return "Stopped";
    if (ActivityGroup::isDenied(tool)) return "Denied";
    return {};
}

}  // namespace vexo::parley
