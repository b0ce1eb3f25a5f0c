#pragma once

// The terminal the host gives plug-ins while it has no terminal server to run terminals in: it
// never runs its command, and reports so the way a terminal would, by ending at once with exit
// status 127 (the shell's "command not found") when started. Main thread.

#include "Kit/Terminal.h"
#include "Runtime/MainLoop.h"

#include <functional>
#include <memory>

namespace vexo::host {

class UnavailableTerminal : public TerminalBackend, public std::enable_shared_from_this<UnavailableTerminal> {
public:
    // `log` is told once, when the terminal is started.
    UnavailableTerminal(rt::MainLoop& loop, std::function<void()> log);
    ~UnavailableTerminal() override;

    std::shared_ptr<NativeView> view() override { return nullptr; }
    std::string title() override { return {}; }
    std::optional<std::string> workingDirectory() override { return std::nullopt; }
    bool isRunning() override { return false; }
    // Reports the end on the next turn of the loop, as a terminal reports its command's end.
    void start() override;
    void send(const std::string&) override {}
    void submit(const std::string&) override {}
    void close() override { handler_ = nullptr; }
    void setEventHandler(std::function<void(const TerminalEvent&)> handler) override { handler_ = std::move(handler); }

private:
    rt::MainLoop& loop_;
    std::function<void()> log_;
    std::function<void(const TerminalEvent&)> handler_;
};

}  // namespace vexo::host
