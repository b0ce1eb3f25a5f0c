#pragma once

// How the text fields inside a view draw themselves: `automatic` framed with a border and a focus
// ring, `plain` with neither, for a field that sits in a bar of its own (a picker's query header).
// Set with `environment(textFieldStyleKey, TextFieldStyle::plain)`. Main thread.

#include "UI/Environment.h"

#include <cstdint>

namespace vexo::ui {

enum class TextFieldStyle : std::uint8_t { automatic, plain };

extern const EnvironmentKey<TextFieldStyle> textFieldStyleKey;

}  // namespace vexo::ui
