#pragma once

// The artifacts plug-in's own small page maker for thumbnails: Markdown (headings, items, quotes,
// paragraphs, fenced blocks, bold and code spans; every line a block of its own) and plain text
// (its first 8000 characters preformatted) as complete HTML pages in one style. Pure functions,
// any thread.

#include <string>
#include <string_view>

namespace vexo::exhibit::Markdown {

std::string html(std::string_view markdown);
std::string plain(std::string_view text);
// One line escaped, with **bold** and `code` spans.
std::string inlineHTML(std::string_view line);

}  // namespace vexo::exhibit::Markdown
