#pragma once

// The pieces the block and inline halves of the preview's Markdown share. Private to it.

#include <cstddef>
#include <string>
#include <string_view>

namespace vexo::peephole::markdownparts {

// "&", "<", ">" and the double quote as entities.
void appendEscaped(std::string& out, std::string_view text);
// Code spans, then the ten substitutions on the escaped text around them, then hard breaks.
std::string inlineHTML(std::string_view text);
// A heading's id: lower case, letters and numbers kept, spaces and hyphens as "-", the rest gone.
std::string slug(std::string_view text);

}  // namespace vexo::peephole::markdownparts
