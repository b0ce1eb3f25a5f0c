#pragma once

// The platform's standard button looks beyond the built-in ones: a link (the label in the link
// colour, no bezel), a bordered push button (the default button of a window's controls) and a
// bordered prominent one (filled with the accent colour, its label in white). Each is one shared
// style value, so trees that use it compare equal between evaluations. Main thread.

#include "UI/ButtonStyle.h"

namespace vexo::ui {

const ButtonStyle& linkButtonStyle();
const ButtonStyle& borderedButtonStyle();
const ButtonStyle& borderedProminentButtonStyle();

}  // namespace vexo::ui
