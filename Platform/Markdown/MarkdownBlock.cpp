// The line-based block grammar of replies and its cache of whole texts.

#include "Markdown/MarkdownBlock.h"

#include "Markdown/MarkdownText.h"
#include "Markdown/RenderBudget.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <unordered_map>

namespace vexo::markdown {

namespace {

using Block = MarkdownBlock;

// Expects a trimmed line. One to six '#' and a space are needed, so "## Plan" is a level 2 heading
// and "#tag" is not.
std::optional<Block> headingLine(std::string_view trimmed) {
    std::size_t hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
    if (hashes < 1 || hashes > 6 || hashes >= trimmed.size() || trimmed[hashes] != ' ') return std::nullopt;
    return Block{Block::Heading{static_cast<int>(hashes), std::string(trimmedLine(trimmed.substr(hashes + 1)))}};
}

// Tabs are not counted, so a line indented with a tab has no leading spaces.
std::size_t leadingSpaces(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ') ++count;
    return count;
}

std::optional<std::string_view> bulletItem(std::string_view line) {
    const std::size_t spaces = leadingSpaces(line);
    // Takes the untrimmed line, because four or more spaces rule a bullet out.
    if (spaces > 3) return std::nullopt;
    const std::string_view rest = line.substr(spaces);
    // The space after the mark keeps a line such as "**bold** text" from turning into a bullet.
    if (rest.size() < 2 || rest[1] != ' ' || (rest[0] != '-' && rest[0] != '*' && rest[0] != '+')) return std::nullopt;
    return rest.substr(2);
}

std::optional<std::string_view> numberedItem(std::string_view line) {
    // Indentation has no limit here, unlike for bullets.
    const std::string_view rest = line.substr(leadingSpaces(line));
    const auto* s = reinterpret_cast<const uint8_t*>(rest.data());
    const auto length = static_cast<int32_t>(rest.size());
    int32_t offset = 0;
    int digits = 0;
    while (offset < length) {
        int32_t next = offset;
        UChar32 c = 0;
        // Decodes whole characters, since digits of other scripts take several bytes and count as
        // well. `offset` moves in bytes and `digits` in characters, and a malformed sequence ends
        // the number.
        U8_NEXT(s, next, length, c);
        if (c < 0 || u_getNumericValue(c) == U_NO_NUMERIC_VALUE) break;
        ++digits;
        offset = next;
    }
    // The limit of three keeps a sentence that begins with a year, such as "1999. ", from becoming
    // a list. The number itself is not returned.
    if (digits < 1 || digits > 3) return std::nullopt;
    const std::string_view after = rest.substr(static_cast<std::size_t>(offset));
    if (after.size() < 2 || after[1] != ' ' || (after[0] != '.' && after[0] != ')')) return std::nullopt;
    return after.substr(2);
}

std::vector<std::string> tableCells(std::string_view line) {
    std::string_view rest = trimmedLine(line);
    // The outer pipes would otherwise yield empty cells at the ends. "| a | b |" becomes " a | b "
    // and then the cells "a" and "b".
    if (!rest.empty() && rest.front() == '|') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '|') rest.remove_suffix(1);
    std::vector<std::string> cells;
    for (;;) {
        const std::size_t pipe = rest.find('|');
        // With no pipe left, `pipe` is npos and the rest is taken as the last cell. There is at
        // least one cell, even for an empty row.
        cells.emplace_back(trimmedLine(rest.substr(0, pipe)));
        if (pipe == std::string_view::npos) return cells;
        rest.remove_prefix(pipe + 1);
    }
}

// Blank cells pass as well, so a row with nothing in it counts as a separator.
bool isSeparatorRow(const std::vector<std::string>& cells) {
    for (const std::string& cell : cells)
        if (cell.find_first_not_of("-: ") != std::string::npos) return false;
    return true;
}

std::string joinedLines(const std::vector<std::string_view>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

// Reads line by line into blocks, for one read() only. Lines and the open paragraph are views, so
// the text must outlive the reader; blocks get their own copies.
class BlockReader {
public:
    BlockReader(std::string_view text, RenderBudget& budget) : budget_(budget), lines_(splitLines(budget.admitted(text))) {}

    std::vector<Block> read() {
        while (at_ < lines_.size() && !budget_.spent()) step();
        // Comes before the note, so a paragraph still open is placed ahead of it and the note is
        // the last block.
        flush();
        if (budget_.cut()) blocks_.push_back(Block{Block::Paragraph{std::string(budgetNote)}});
        return std::move(blocks_);
    }

private:
    void flush() {
        if (paragraph_.empty()) return;
        blocks_.push_back(Block{Block::Paragraph{joinedLines(paragraph_)}});
        paragraph_.clear();
    }

    void step() {
        const std::string_view line = lines_[at_];
        const std::string_view trimmed = trimmedLine(line);
        // Moves past the line before choosing, so the readers below get their first line as an
        // argument and go on from `at_`.
        ++at_;
        // The order of the tests matters. A fence comes first because its content must not be read
        // as other blocks.
        if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) return fence(trimmed);
        if (trimmed.empty()) return flush();
        if (auto heading = headingLine(trimmed)) {
            flush();
            blocks_.push_back(std::move(*heading));
            return;
        }
        // Has to precede the paragraph case at the end, which would otherwise take these lines as
        // text.
        if (trimmed == "---" || trimmed == "***" || trimmed == "___") {
            flush();
            blocks_.push_back(Block{Block::Rule{}});
            return;
        }
        if (trimmed.front() == '|') return table(trimmed);
        if (trimmed.front() == '>') return quote(trimmed);
        // Gets the raw line, as its indentation matters. A bullet too deep to count and outside a
        // list ends up as paragraph text.
        if (auto item = bulletItem(line)) return list<Block::Bullet>(*item, bulletItem);
        if (auto item = numberedItem(line)) return list<Block::Numbered>(*item, numberedItem);
        paragraph_.push_back(trimmed);
    }

    void fence(std::string_view opening) {
        flush();
        const std::string_view marker = opening.substr(0, 3);
        const std::string_view language = trimmedLine(opening.substr(3));
        std::vector<std::string_view> code;
        // A line starting with the same three characters closes the block and is consumed. Without
        // one, the code runs to the end of the text.
        while (at_ < lines_.size()) {
            const std::string_view line = lines_[at_++];
            if (trimmedLine(line).starts_with(marker)) break;
            // Added untrimmed, to keep the indentation of the code.
            code.push_back(line);
        }
        blocks_.push_back(Block{Block::Code{
            language.empty() ? std::nullopt : std::optional<std::string>(language), joinedLines(code)}});
    }

    void table(std::string_view first) {
        flush();
        Block::Table table;
        // The first row is kept without the separator test, and no separator is required after it.
        // Rows are not padded to equal length.
        table.rows.push_back(tableCells(first));
        while (at_ < lines_.size() && trimmedLine(lines_[at_]).starts_with('|')) {
            auto cells = tableCells(lines_[at_++]);
            if (!isSeparatorRow(cells)) table.rows.push_back(std::move(cells));
        }
        blocks_.push_back(Block{std::move(table)});
    }

    void quote(std::string_view first) {
        flush();
        // Only one '>' is removed from each line, so ">> a" leaves "> a" in the quote's text. A
        // line without the mark ends the quote.
        std::vector<std::string_view> quoted{trimmedLine(first.substr(1))};
        while (at_ < lines_.size()) {
            const std::string_view trimmed = trimmedLine(lines_[at_]);
            if (!trimmed.starts_with('>')) break;
            quoted.push_back(trimmedLine(trimmed.substr(1)));
            ++at_;
        }
        blocks_.push_back(Block{Block::Quote{joinedLines(quoted)}});
    }

    template <typename List>
    void list(std::string_view first, std::optional<std::string_view> (*item)(std::string_view)) {
        flush();
        List list;
        list.items.emplace_back(first);
        while (at_ < lines_.size()) {
            const std::string_view line = lines_[at_];
            // A nested bullet with two or three spaces becomes an item of the same list. With four
            // it is no bullet, so the branch below adds it to the item before, mark included.
            if (auto next = item(line)) {
                list.items.emplace_back(*next);
            } else if (line.starts_with("  ") && !trimmedLine(line).empty()) {
                list.items.back() += ' ';
                list.items.back() += trimmedLine(line);
            } else {
                // Leaves `at_` on this line, so step() reads it afresh. A blank line ends the list
                // too, and items after it start a new one.
                break;
            }
            ++at_;
        }
        blocks_.push_back(Block{std::move(list)});
    }

    RenderBudget& budget_;
    std::vector<std::string_view> lines_;
    std::size_t at_ = 0;
    std::vector<std::string_view> paragraph_;
    std::vector<Block> blocks_;
};

std::unordered_map<std::string, std::shared_ptr<const std::vector<Block>>>& blockCache() {
    // Built on first use and kept for the life of the program. There is no lock, so callers must
    // not use the cache from several threads at once.
    static std::unordered_map<std::string, std::shared_ptr<const std::vector<Block>>> cache;
    return cache;
}

}  // namespace

std::vector<MarkdownBlock> MarkdownBlock::parse(std::string_view text) {
    RenderBudget budget;
    return parse(text, budget);
}

std::vector<MarkdownBlock> MarkdownBlock::parse(std::string_view text, RenderBudget& budget) {
    return BlockReader(text, budget).read();
}

namespace {
std::uint64_t& cacheParses() {
    static std::uint64_t parses = 0;
    return parses;
}
}  // namespace

// Callers share one immutable result for each text and may keep it: clearing the cache drops only
// the cache's own reference.
std::shared_ptr<const std::vector<MarkdownBlock>> MarkdownBlock::cached(const std::string& text) {
    auto& cache = blockCache();
    if (auto found = cache.find(text); found != cache.end()) return found->second;
    ++cacheParses();
    auto blocks = std::make_shared<const std::vector<MarkdownBlock>>(parse(text));
    // Empties the whole cache instead of choosing what to evict. The test runs before the
    // insertion, so with a limit of N there can be N + 1 entries, and the next new text brings
    // that down to 1.
    if (cache.size() > cacheLimit) cache.clear();
    cache.emplace(text, blocks);
    return blocks;
}

std::size_t MarkdownBlock::cacheSizeForTesting() { return blockCache().size(); }

// Counts the misses in cached(), not direct calls to parse(), and goes on rising when the cache is
// cleared.
std::uint64_t MarkdownBlock::parsesForTesting() { return cacheParses(); }

}  // namespace vexo::markdown
