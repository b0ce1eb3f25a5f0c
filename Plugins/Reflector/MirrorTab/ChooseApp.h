#pragma once

// The open panel that asks the person for an application to open in a tab: a desktop entry,
// starting among the system's applications. Main thread.

#include "Kit/Forward.h"
#include "Kit/URL.h"

#include <functional>
#include <optional>

namespace reflector {

// `done` receives the chosen application, or nothing when the panel was cancelled. The panel goes
// unanswered (and `done` never runs) when the scope is disposed first.
void chooseApp(vexo::PluginScope& scope, std::function<void(std::optional<vexo::URL>)> done);

}  // namespace reflector
