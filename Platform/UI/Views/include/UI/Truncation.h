#pragma once

// Where a text that does not fit its lines is cut: at its head (the end stays visible, as for a
// long path), in its middle, or at its tail (the default). A text view reads the mode from its
// environment (`View::truncationMode`) together with its line limit; the HTML renderer cuts a
// one-line text at that place, and the headless driver tells what a person would read in a given
// width (`Node::displayedText`). Main thread.

#include "UI/Environment.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::ui {

enum class TruncationMode : std::uint8_t { head, middle, tail };
std::string_view toString(TruncationMode mode);

extern const EnvironmentKey<TruncationMode> truncationModeKey;

// The text in at most `capacity` characters: whole when it fits, else cut at the mode's place
// with one "…" standing for what is left out (the ellipsis counts as one of the characters).
std::string truncated(std::string_view text, TruncationMode mode, std::size_t capacity);

}  // namespace vexo::ui
