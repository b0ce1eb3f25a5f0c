#pragma once

// The commands: the window's own (the palette, the search, the inbox, the settings, a new
// terminal tab, closing the focused tab, the sidebars, back and forward), registered through the
// host's scope like any plug-in's; running a command (not when it says it is disabled, a failure
// logged); the command bound to a key; and how a key binding is pressed on this keyboard (Ctrl
// for Command and Control alike: "Ctrl+Shift+P"). Main thread.

#include "Window/WindowState.h"

#include "Kit/KeyBinding.h"
#include "Kit/PluginScope.h"

#include <string>
#include <vector>

namespace vexo::host {

void registerWindowCommands(PluginScope& hostScope, const WindowServices& services, std::function<void()> newTerminal);

// The commands in the order registered.
std::vector<ContributionRegistry::EntryRef> commandEntries(const ContributionRegistry& registry);
bool commandIsEnabled(const Contribution::Command& command);
// Runs the command unless it is disabled; false when it did not run.
bool runCommand(const ContributionRegistry::EntryRef& entry,
                const std::function<void(const std::string&, const std::string&)>& log);
// Runs the enabled command bound to the key, when there is one.
bool runCommandForKey(const ContributionRegistry& registry, const KeyBinding& key,
                      const std::function<void(const std::string&, const std::string&)>& log);
// The key bindings of the commands, as texts.
std::vector<std::string> boundKeys(const ContributionRegistry& registry);
std::string keyHint(const KeyBinding& binding);

}  // namespace vexo::host
