#pragma once

// Case-insensitive text tests (ICU). Any thread.

#include <string>
#include <string_view>

namespace vexo::base {

// The text with full default case folding, composed (NFC): "Straße" and "STRASSE" both give
// "strasse". Texts that differ only in letter case and in canonically equivalent forms (an é as one
// code point or as an e with a combining accent) fold to the same bytes. Not the Turkic folding.
std::string foldCase(std::string_view utf8);

// Whether `text` contains `needle`, ignoring case but not diacritics: "Café" contains "CAFÉ"
// whether each é is one code point or an e with a combining accent, and "Straße" contains "SS";
// "Cafe" does not contain "é", and "café" does not contain "cafe" (a hit takes whole characters).
// An empty needle is contained in every text.
bool containsCaseInsensitive(std::string_view text, std::string_view needle);

}  // namespace vexo::base
