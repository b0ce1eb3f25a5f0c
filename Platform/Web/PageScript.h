#pragma once

// The script every page gets before its own scripts run: it gives the page the message-handler
// call the scroll script makes (backed by a DevTools binding), reports title changes, and hands
// every link the user activates and every window the page asks for to the surface to decide.

#include <string>

namespace vexo::web {

// The bindings the script calls; each takes one text.
inline constexpr const char* scrollBinding = "vexoScroll";
inline constexpr const char* linkBinding = "vexoLink";
inline constexpr const char* titleBinding = "vexoTitle";

// The scroll script, word for word as the surfaces specify it.
std::string scrollScript();
std::string pageScript();

}  // namespace vexo::web
