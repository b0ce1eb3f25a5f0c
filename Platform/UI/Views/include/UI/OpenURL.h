#pragma once

// What a click on a link in a styled text does: the action in the environment of the text
// (`handlesOpenURL`), called with the link's target. Without one a link does nothing, so only a
// view that decides where addresses go makes its links live. Main thread.

#include "UI/Environment.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo::ui {

struct OpenURLAction {
    std::shared_ptr<const std::function<void(const std::string&)>> handler;
    friend bool operator==(const OpenURLAction& a, const OpenURLAction& b) { return a.handler == b.handler; }
};
extern const EnvironmentKey<OpenURLAction> openURLKey;

// The view with links inside it opened by `handler`.
View handlesOpenURL(View view, std::function<void(const std::string&)> handler);

}  // namespace vexo::ui
