// The environment key of the text field style.

#include "UI/TextFieldStyle.h"

namespace vexo::ui {

const EnvironmentKey<TextFieldStyle> textFieldStyleKey{"vexo.ui.textFieldStyle", [] { return TextFieldStyle::automatic; }};

}  // namespace vexo::ui
