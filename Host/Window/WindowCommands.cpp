// The window's own commands, running commands, and their keys.

#include "Window/WindowCommands.h"

#include <cctype>

namespace vexo::host {

// Registers the window's commands and offers the functions that list, check, run and look up
// commands of the registry, whoever registered them. The window's commands hold weak references,
// so a registered command does not keep the window's objects alive and does nothing once they are
// gone. A key press goes through the lookup to the enabled check and then to the run, where a
// standard exception is caught and logged. Key bindings are also turned into the text shown to the
// person.
void registerWindowCommands(PluginScope& hostScope, const WindowServices& services, std::function<void()> newTerminal) {
    std::weak_ptr<WindowState> state = services.state;
    // Makes the action for one overlay. Running the same command twice opens and closes it,
    // because the state toggles.
    auto overlay = [state](WindowState::Overlay shown) {
        return [state, shown] {
            if (auto live = state.lock()) live->toggle(shown);
        };
    };
    std::weak_ptr<HostChrome> chrome = services.chrome;
    auto sidebar = [chrome](SidebarSide side) {
        return [chrome, side] {
            if (auto live = chrome.lock()) live->toolbar().toggleSidebar(side);
        };
    };
    std::weak_ptr<Workspace> workspace = services.workspace;
    std::weak_ptr<Pages> pages = services.pages;
    // The empty braces stand where other commands pass an enabled check; a command without one
    // counts as enabled.
    hostScope.command("commandPalette", "Command Palette…", KeyBinding::parse("shift+cmd+p"), MenuLocation::view, {},
                      overlay(WindowState::Overlay::commands));
    hostScope.command("search", "Search…", KeyBinding::parse("shift+cmd+f"), MenuLocation::view, {},
                      overlay(WindowState::Overlay::search));
    hostScope.command("toggleLeftSidebar", "Toggle Left Sidebar", KeyBinding::parse("alt+cmd+["), MenuLocation::view,
                      {}, sidebar(SidebarSide::left));
    hostScope.command("toggleRightSidebar", "Toggle Right Sidebar", KeyBinding::parse("alt+cmd+]"),
                      MenuLocation::view, {}, sidebar(SidebarSide::right));
    hostScope.command("newTerminal", "New Terminal Tab", KeyBinding::parse("alt+cmd+t"), MenuLocation::file, {},
                      std::move(newTerminal));
    // The first function tells whether a tab is focused, the second closes it. The second asks
    // again, since the focus may have changed since the check.
    hostScope.command(
        "closeTab", "Close Tab", KeyBinding::parse("alt+cmd+w"), MenuLocation::file,
        [workspace] {
            auto live = workspace.lock();
            return live && live->focusedTab().has_value();
        },
        [workspace] {
            auto live = workspace.lock();
            if (!live) return;
            if (std::optional<TabInfo> tab = live->focusedTab()) live->closeTab(tab->id);
        });
    hostScope.command("settings", "Settings…", KeyBinding::parse("cmd+,"), MenuLocation::file, {},
                      overlay(WindowState::Overlay::settings));
    // Offered only while there is a page to go back to; "forward" below mirrors it.
    hostScope.command(
        "back", "Back", KeyBinding::parse("cmd+["), MenuLocation::go,
        [pages] {
            auto live = pages.lock();
            return live && live->canGoBack();
        },
        [pages] {
            if (auto live = pages.lock()) live->back();
        });
    hostScope.command(
        "forward", "Forward", KeyBinding::parse("cmd+]"), MenuLocation::go,
        [pages] {
            auto live = pages.lock();
            return live && live->canGoForward();
        },
        [pages] {
            if (auto live = pages.lock()) live->forward();
        });
    hostScope.command("inbox", "Inbox", KeyBinding::parse("alt+cmd+n"), MenuLocation::window, {},
                      overlay(WindowState::Overlay::inbox));
}

std::vector<ContributionRegistry::EntryRef> commandEntries(const ContributionRegistry& registry) {
    return registry.ofKind(ContributionKind::commands);
}

bool commandIsEnabled(const Contribution::Command& command) {
    try {
        // A command without a check is enabled.
        return !command.isEnabled || command.isEnabled();
    } catch (const std::exception&) {
        return false;  // a command that cannot tell is not offered
    }
}

bool runCommand(const ContributionRegistry::EntryRef& entry,
                const std::function<void(const std::string&, const std::string&)>& log) {
    const auto* command = entry->contribution.as<Contribution::Command>();
    // Checked here as well, so a caller that skipped the enabled check cannot run a disabled
    // command.
    if (!command || !command->run || !commandIsEnabled(*command)) return false;
    try {
        command->run();
    } catch (const std::exception& error) {
        // The failure ends here and does not reach the caller; the id tells in the log which
        // command it was.
        if (log) log("command.failed", command->id + ": " + error.what());
    }
    // Also true after a logged failure: the result says that the command was started, not that it
    // succeeded.
    return true;
}

bool runCommandForKey(const ContributionRegistry& registry, const KeyBinding& key,
                      const std::function<void(const std::string&, const std::string&)>& log) {
    // The first enabled match in registration order wins. A disabled command is passed over, so
    // another one bound to the same key still gets its turn.
    for (const auto& entry : commandEntries(registry)) {
        const auto* command = entry->contribution.as<Contribution::Command>();
        if (command->key && *command->key == key && commandIsEnabled(*command)) return runCommand(entry, log);
    }
    return false;
}

std::vector<std::string> boundKeys(const ContributionRegistry& registry) {
    std::vector<std::string> keys;
    // Commands without a key are left out. Disabled ones are included, and a key bound twice is
    // listed twice.
    for (const auto& entry : commandEntries(registry))
        if (const auto& key = entry->contribution.as<Contribution::Command>()->key) keys.push_back(key->spec());
    return keys;
}

// Puts the modifiers in a fixed order, whatever order the binding was written in, then adds the
// key's name: "alt+cmd+[" gives "Ctrl+Alt+[".
std::string keyHint(const KeyBinding& binding) {
    static const std::map<std::string, std::string, std::less<>> names{
        {"left", "Left"},   {"right", "Right"}, {"up", "Up"},       {"down", "Down"},        {"return", "Enter"},
        {"escape", "Esc"},  {"tab", "Tab"},     {"space", "Space"}, {"delete", "Backspace"},
    };
    std::string hint;
    const KeyBinding::Modifiers modifiers = binding.modifiers();
    // One test for both, so a binding that has Command and Control still shows a single "Ctrl+".
    if (modifiers.contains(KeyBinding::Modifiers::command) || modifiers.contains(KeyBinding::Modifiers::control))
        hint += "Ctrl+";
    if (modifiers.contains(KeyBinding::Modifiers::option)) hint += "Alt+";
    if (modifiers.contains(KeyBinding::Modifiers::shift)) hint += "Shift+";
    // Named keys come first; what follows handles only keys missing from the table.
    if (auto name = names.find(binding.key()); name != names.end()) return hint + name->second;
    std::string key = binding.key();
    // The length check keeps the plain letter out: "f5" becomes "F5" here, while "f" is raised to
    // "F" by the next step.
    if (key.size() > 1 && key[0] == 'f') return hint + "F" + key.substr(1);
    // The cast matters because std::toupper is undefined for negative char values. Signs such as
    // "[" come back unchanged.
    if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return hint + key;
}

}  // namespace vexo::host
