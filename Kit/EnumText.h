/*
 * Looks up a value's text, or a text's value, by scanning the caller's table of pairs, where the
 * first match wins.
 */
#pragma once

// Tables of an enumeration's raw texts, for toString and fromString.

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace vexo::detail {

template <class E>
using RawTexts = std::span<const std::pair<E, std::string_view>>;

template <class E>
std::string_view rawText(RawTexts<E> table, E value) {
    for (const auto& [candidate, text] : table)
        if (candidate == value) return text;
    // An empty view marks a value that the table lacks.
    return {};
}

template <class E>
std::optional<E> fromRawText(RawTexts<E> table, std::string_view text) {
    for (const auto& [candidate, candidateText] : table)
        if (candidateText == text) return candidate;
    return std::nullopt;
}

}  // namespace vexo::detail
