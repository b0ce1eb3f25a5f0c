#pragma once

// The preview's Markdown: a line-based converter of its own from a file's text to an HTML fragment
// (headings with ids, nested quotes and lists, fenced code, tables, raw HTML blocks, and inline
// code, links, pictures and emphasis). It differs from the chat's grammar on purpose: this is the
// page a file previews as. Any text gives some HTML, within a render budget for the whole text.
// Pure, any thread.

#include <string>
#include <string_view>

namespace vexo::markdown {
class RenderBudget;
}

namespace vexo::peephole {

class Markdown {
public:
    // The fragment, within a default budget.
    static std::string html(std::string_view markdown);
    // The fragment of as much of the text as `budget` allows: past it, the blocks rendered so far,
    // each closed (`budget.cut()` then tells so).
    static std::string html(std::string_view markdown, markdown::RenderBudget& budget);
    // "&", "<", ">" and the double quote as entities; every other character as it is.
    static std::string escape(std::string_view text);
};

}  // namespace vexo::peephole
