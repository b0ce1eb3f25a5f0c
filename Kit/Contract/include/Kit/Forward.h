#pragma once

// Declarations of the kit's types and the few plain aliases every kit header uses, for headers
// that only refer to them.

#include "Base/Dates.h"
#include "Base/Uuid.h"
#include "Runtime/Off.h"

#include <cstdint>
#include <vector>

namespace vexo {

// Bytes, points in time and identifiers as they cross between plug-ins and the host.
using Data = std::vector<std::uint8_t>;
using Date = base::Date;
using UUID = base::Uuid;
// A main-thread closure that undoes or cancels what a host call set up.
using Off = rt::Off;

class URL;
class JSONValue;
class PluginHost;
class PluginScope;
class PluginSettings;
class PluginStorage;
class PluginFactory;
class VEXOPlugin;
class TabContext;
class MCPCall;
class TerminalBackend;
class TerminalSurface;
class WebSurface;
class PluginWindow;
class WindowMirror;
struct MirrorWindow;
struct PluginWindowOptions;
struct ShellLaunch;
struct SessionLaunch;
enum class WebLinkPolicy;
class WorkspaceAccess;
class PagesAccess;
class ModelsAccess;
class SessionsAccess;
class ThreadsAccess;
class ProjectsAccess;
class AccountAccess;
struct Contribution;
struct PluginView;

// Made by the UI layer: the native view a PluginView makes, the theme value, the chrome models
// handed to view-point views, and type-erased declarative content.
struct Appearance;
class PaneChrome;
class SidebarChrome;
class ToolbarChrome;
namespace ui {
class NativeView;
class NativeScrollView;
class View;
}
using NativeView = ui::NativeView;

}  // namespace vexo
