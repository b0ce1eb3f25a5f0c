// Frontmatter, titles, file names and the prompt order.

#include "PromptRules.h"

#include "Base/Collation.h"
#include "Base/TextCase.h"
#include "Base/TextShaping.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace cuebook {

namespace {

// Derives names and order from a prompt's text and path. Frontmatter is read into key and value
// pairs, and a title comes from its name, else from an early heading, else from the file's own
// path. Slugs reduce a title to lower-case words joined by dashes, and sorting groups prompts by
// section before comparing titles.
constexpr std::size_t headingLines = 40;
constexpr std::size_t slugLength = 60;

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The pieces between line feeds, empty ones dropped.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // At the end of the text, end becomes size() and start passes it, which ends the loop.
    // "a\n\nb" gives "a" and "b".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::map<std::string, std::string> frontmatter(std::string_view text) {
    std::map<std::string, std::string> pairs;
    if (!text.starts_with("---\n")) return pairs;
    for (std::string_view line : nonEmptyLines(text.substr(4))) {
        // The first line that is exactly "---" closes the block; without one, the rest of the text
        // is read for pairs.
        if (line == "---") break;
        // The first ":" with text before it; leading colons are no key.
        const std::size_t keyStart = line.find_first_not_of(':');
        if (keyStart == std::string_view::npos) continue;
        const std::size_t colon = line.find(':', keyStart);
        // For "::name: x" the key starts at 2 and the colon is at 6, giving "name" and "x". A line
        // ending right at that colon is skipped, while one with only spaces after it stores an
        // empty value.
        if (colon == std::string_view::npos || colon + 1 == line.size()) continue;
        // A repeated key keeps its last value.
        pairs.insert_or_assign(std::string(trimSpacesAndTabs(line.substr(keyStart, colon - keyStart))),
                               std::string(trimSpacesAndTabs(line.substr(colon + 1))));
    }
    return pairs;
}

std::string titleOf(std::string_view text, const std::filesystem::path& file) {
    const auto pairs = frontmatter(text);
    if (auto name = pairs.find("name"); name != pairs.end() && !name->second.empty()) return name->second;
    const std::vector<std::string_view> lines = nonEmptyLines(text);
    // Blank lines were dropped, so they do not use up the limit of 40, but frontmatter lines do.
    for (std::size_t i = 0; i < std::min(lines.size(), headingLines); ++i)
        if (lines[i].starts_with("# ")) return std::string(trimSpacesAndTabs(lines[i].substr(2)));
    const std::string stem = file.stem().string();
    // These file names say nothing about the content, so the folder names the prompt:
    // "skills/review/SKILL.md" becomes "review".
    if (stem == "SKILL" || stem == "AGENTS") return file.parent_path().filename().string();
    std::string spaced = stem;
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    return vexo::base::capitalized(spaced);
}

std::string slug(std::string_view title) {
    const std::string lower = vexo::base::lowercased(title);
    std::string joined;
    bool separator = false;
    const auto length = static_cast<std::int32_t>(lower.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 scalar = 0;
        U8_NEXT(lower.data(), at, length, scalar);
        // Malformed UTF-8 decodes to a negative scalar and is treated as a separator, so its bytes
        // never reach the slug.
        if (scalar < 0 || !vexo::base::text::isLetterMarkOrNumber(static_cast<char32_t>(scalar))) {
            separator = true;
            continue;
        }
        // The dash is written only when another kept character follows, so runs collapse and
        // neither end gains one: "Fix: the Bug!" gives "fix-the-bug". A title without any kept
        // character gives an empty string.
        if (separator && !joined.empty()) joined += '-';
        separator = false;
        joined.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    }
    return std::string(vexo::base::text::prefix(joined, slugLength));
}

// A folder sorts ahead of its subfolders, {"a"} before {"a", "b"}, and upper-case ASCII comes
// first, "Z" before "a".
bool sectionLess(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // std::string compares bytes, and UTF-8 bytes order as their code points.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void sortPrompts(std::vector<Prompt>& prompts) {
    // The stable sort keeps prompts of one section whose titles compare equal in the order they
    // came in.
    std::stable_sort(prompts.begin(), prompts.end(), [](const Prompt& a, const Prompt& b) {
        if (a.section == b.section) return vexo::base::compareCaseInsensitive(a.title, b.title) < 0;
        return sectionLess(a.section, b.section);
    });
}

}  // namespace cuebook
