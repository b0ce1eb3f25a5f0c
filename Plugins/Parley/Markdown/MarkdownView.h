#pragma once

// An agent's markdown reply drawn as a column of blocks (paragraphs, headings, lists, quotes,
// code boxes, tables and rules), from the shared block cache. Two views are equal when their
// blocks and streaming flags are, so a page can skip a reply that did not change; each block is
// drawn by a `MarkdownBlockView` skipped while equal, so a reply that grows redraws only the blocks
// that changed. `CodeBox` is one fenced block with its language and a copy button that copies only
// the code and says "Copied" for 1.2 seconds. Main thread.

#include "Markdown/MarkdownBlock.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::parley {

struct MarkdownView {
    std::shared_ptr<const std::vector<markdown::MarkdownBlock>> blocks;
    bool streaming = false;

    explicit MarkdownView(const std::string& text, bool streaming = false);
    ui::View body() const;

    friend bool operator==(const MarkdownView& a, const MarkdownView& b) {
        return a.streaming == b.streaming && (a.blocks == b.blocks || *a.blocks == *b.blocks);
    }
};

struct MarkdownBlockView {
    markdown::MarkdownBlock block;

    ui::View body() const;

    friend bool operator==(const MarkdownBlockView&, const MarkdownBlockView&) = default;
};

struct CodeBox {
    std::optional<std::string> language;
    std::string code;
    ui::State<bool> copied{false};

    static constexpr double copiedSeconds = 1.2;

    ui::View body() const;
};

}  // namespace vexo::parley
