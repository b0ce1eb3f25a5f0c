#pragma once

// The workbench's markdown grammar for agents' replies: a flat, line-based reading into blocks
// (paragraphs, headings, lists, quotes, fenced code, tables, rules), with a process-wide cache of
// whole texts. Every line is read once; nothing nests; a text past its render budget is read in
// part. `parse` is pure and runs on any thread; `cached` and its cache belong to the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexo::markdown {

class RenderBudget;

struct MarkdownBlock {
    struct Paragraph {
        std::string text;  // the trimmed source lines joined by line feeds
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct Heading {
        int level = 1;  // 1 to 6
        std::string text;
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    struct Bullet {
        std::vector<std::string> items;
        friend bool operator==(const Bullet&, const Bullet&) = default;
    };
    struct Numbered {
        std::vector<std::string> items;  // the source's numbers are not kept
        friend bool operator==(const Numbered&, const Numbered&) = default;
    };
    struct Quote {
        std::string text;
        friend bool operator==(const Quote&, const Quote&) = default;
    };
    struct Code {
        std::optional<std::string> language;
        std::string code;
        friend bool operator==(const Code&, const Code&) = default;
    };
    struct Table {
        std::vector<std::vector<std::string>> rows;  // the first is the header; no padding
        friend bool operator==(const Table&, const Table&) = default;
    };
    struct Rule {
        friend bool operator==(const Rule&, const Rule&) = default;
    };
    using Kind = std::variant<Paragraph, Heading, Bullet, Numbered, Quote, Code, Table, Rule>;

    Kind kind;

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;

    // The blocks of a text; an empty or blank text has none. Never fails. Within a default render
    // budget: past it, the blocks read so far and a last paragraph holding `budgetNote`.
    static std::vector<MarkdownBlock> parse(std::string_view text);
    static std::vector<MarkdownBlock> parse(std::string_view text, RenderBudget& budget);
    // `parse`, served from the cache of whole texts; the cache is emptied at once when it holds
    // more than `cacheLimit` texts. Main thread.
    static std::shared_ptr<const std::vector<MarkdownBlock>> cached(const std::string& text);
    static constexpr std::size_t cacheLimit = 300;
    static std::size_t cacheSizeForTesting();
    // How many texts `cached` has parsed since the process started.
    static std::uint64_t parsesForTesting();
};

}  // namespace vexo::markdown
