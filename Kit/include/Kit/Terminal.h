#pragma once

// Terminals that the host makes for plug-ins: what a terminal runs (`TerminalSource`), what it
// reports (`TerminalEvent`) and the host's terminal object (`TerminalBackend`). Main thread.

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

// What a terminal runs: a plain shell or a session.
using TerminalSource = std::variant<ShellLaunch, SessionLaunch>;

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

    std::variant<Title, WorkingDirectory, Exited, Bell, Focused> value;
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
