#pragma once

// User-perceived characters (extended grapheme clusters, ICU) of UTF-8 text: counting, cutting
// and splitting. A carriage return and line feed pair, a letter with its combining marks, a flag
// and an emoji ZWJ sequence are each one character. Any thread.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vexo::base {

std::size_t graphemeCount(std::string_view utf8);

// The first `count` characters of the text (all of it when it has fewer): a view into `utf8`.
std::string_view graphemePrefix(std::string_view utf8, std::size_t count);

// Every character of the text in order, as views into `utf8`.
std::vector<std::string_view> graphemes(std::string_view utf8);

}  // namespace vexo::base
