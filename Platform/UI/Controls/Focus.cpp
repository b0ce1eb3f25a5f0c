// The focus binding that `View::focused` hands to the text fields inside.

#include "UI/Focus.h"

#include "UI/View.h"

namespace vexo::ui {

const EnvironmentKey<FocusBinding> focusBindingKey{"vexo.ui.focus", [] { return FocusBinding{}; }};

View View::focused(Binding<bool> isFocused) const& { return View(*this).focused(std::move(isFocused)); }
View View::focused(Binding<bool> isFocused) && {
    return std::move(*this).environment(focusBindingKey,
                                        FocusBinding{std::make_shared<const Binding<bool>>(std::move(isFocused))});
}

}  // namespace vexo::ui
