#pragma once

// Terminals that the host makes for plug-ins: what a terminal runs (`TerminalSource`, with its JSON
// form), what it reports (`TerminalEvent`) and the host's terminal object (`TerminalBackend`).
// Main thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/Sessions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vexo {

// A plain shell terminal.
struct ShellLaunch {
    std::optional<std::string> command;
    std::optional<std::string> workingDirectory;
    std::map<std::string, std::string> environment;

    friend bool operator==(const ShellLaunch&, const ShellLaunch&) = default;
};

// As an object with "command" and "workingDirectory" (left out when absent) and "environment".
VEXO_EXPORT base::Json toJSON(const ShellLaunch& launch);
VEXO_EXPORT void fromJSON(const base::Json& json, ShellLaunch& out);

// What a terminal runs: a plain shell or a session.
using TerminalSource = std::variant<ShellLaunch, SessionLaunch>;

// {"shell": {"_0": launch}} or {"session": {"_0": launch}}. Reading needs exactly one known key:
// otherwise a type mismatch "Invalid number of keys found, expected one.".
VEXO_EXPORT base::Json toJSON(const TerminalSource& source);
VEXO_EXPORT void fromJSON(const base::Json& json, TerminalSource& out);

// What a terminal reports.
struct TerminalEvent {
    struct Title {
        std::string title;
    };
    struct WorkingDirectory {
        std::string path;
    };
    struct Exited {
        std::int32_t status = 0;
    };
    struct Bell {};
    struct Focused {};
    // Another program came to the foreground: its command's file name ("codex", "bash"), and
    // whether it is the terminal's own program (its shell, back at its prompt).
    struct Program {
        std::string name;
        bool own = false;
    };

    std::variant<Title, WorkingDirectory, Exited, Bell, Focused, Program> value;
};

// The host's terminal object.
class VEXO_EXPORT TerminalBackend {
public:
    virtual ~TerminalBackend();

    virtual std::shared_ptr<NativeView> view() = 0;
    virtual std::string title() = 0;
    virtual std::optional<std::string> workingDirectory() = 0;
    virtual bool isRunning() = 0;
    virtual void start() = 0;
    // Gives the terminal the text as input.
    virtual void send(const std::string& text) = 0;
    // Gives the terminal the text as input and submits it.
    virtual void submit(const std::string& text) = 0;
    virtual void close() = 0;
    // Installs the main-thread function that receives the terminal's events.
    virtual void setEventHandler(std::function<void(const TerminalEvent&)> handler) = 0;
};

}  // namespace vexo

template <>
struct std::hash<vexo::ShellLaunch> {
    VEXO_EXPORT std::size_t operator()(const vexo::ShellLaunch& launch) const noexcept;
};
