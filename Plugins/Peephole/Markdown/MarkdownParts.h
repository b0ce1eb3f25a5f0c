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
// Emphasis between two markers, each kept from touching a word on its outer side.
struct FlankedMarkers {
    std::string_view marker;     // "*", "_" or "__"
    std::string_view openTag;    // "<em>" or "<strong>"
    std::string_view closeTag;   // "</em>" or "</strong>"
    bool starsBlock = false;     // an asterisk outside a marker blocks it as a word character does
    bool innerNotSpace = false;  // the emphasised text neither starts nor ends with white space
};
// Every such emphasis in `text` marked up, leftmost first, each closing at the first marker that
// can close it on the same line; in one pass, whatever the text holds.
std::string flankedEmphasis(const std::string& text, const FlankedMarkers& markers);

// A heading's id: lower case, letters and numbers kept, spaces and hyphens as "-", the rest gone.
std::string slug(std::string_view text);

}  // namespace vexo::peephole::markdownparts
