// The link action of styled texts.

#include "UI/OpenURL.h"

namespace vexo::ui {

const EnvironmentKey<OpenURLAction> openURLKey{"vexo.ui.openURL", [] { return OpenURLAction{}; }};

View handlesOpenURL(View view, std::function<void(const std::string&)> handler) {
    return std::move(view).environment(
        openURLKey, OpenURLAction{std::make_shared<const std::function<void(const std::string&)>>(std::move(handler))});
}

}  // namespace vexo::ui
