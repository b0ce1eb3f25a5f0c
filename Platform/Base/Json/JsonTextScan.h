#pragma once

// Byte-level scans of JSON text: UTF-8 sequences, and finding where a text simdjson refused
// went wrong (its first stage reports what it found, not where).

#include <cstddef>
#include <optional>
#include <string_view>

namespace vexo::base {

// The length (1 to 4) of the valid UTF-8 sequence at the start of `bytes`; 0 when it is not one
// (bad lead or continuation byte, overlong form, surrogate, above U+10FFFF, cut short).
std::size_t utf8SequenceLength(std::string_view bytes) noexcept;

// Offsets; text.size() when there is none.
std::size_t firstInvalidUtf8(std::string_view text) noexcept;
std::size_t firstControlInString(std::string_view text) noexcept;
std::size_t unclosedStringStart(std::string_view text) noexcept;

// When the error at `position` is a "," right before a closing "]" or "}" (at the comma or at
// the bracket), the offset of that comma.
std::optional<std::size_t> trailingComma(std::string_view text, std::size_t position) noexcept;

// The offset just past the array or object that opens the text, when its brackets close
// before the end of the text (strings skipped); nothing when they never close.
std::optional<std::size_t> endOfFirstContainer(std::string_view text) noexcept;

std::string_view trimJsonWhitespace(std::string_view text) noexcept;

}  // namespace vexo::base
