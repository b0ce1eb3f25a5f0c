#pragma once

// The inline reader of agents' markdown: emphasis, strong emphasis, code spans, links, autolinks
// and backslash escapes, read into styled runs. Block syntax is never read and every line feed
// and run of spaces stays where it is, so each source line shows on a line of its own. Links
// keep their target only for http and https URLs; any other link shows its label as plain text.
// The reader is linear in the text: nothing recurses on the input, and emphasis or links nested
// deeper than `maxNesting` levels stay literal. Pure, any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::markdown {

struct InlineRun {
    std::string text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    std::optional<std::string> link;  // an http or https URL

    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

// Neighbouring runs never share every style: a text is one run per change of style.
using InlineText = std::vector<InlineRun>;

inline constexpr int maxNesting = 32;

// The runs of a text; an empty text has none. Never fails.
InlineText readInline(std::string_view text);

// The runs' texts joined: what the reader shows of the source.
std::string plainText(const InlineText& runs);

}  // namespace vexo::markdown
