#pragma once

// A terminal for tests: records what it is given and lets the test raise its events.

#include "Kit/Terminal.h"

#include <string>
#include <vector>

namespace vexo::testing {

class FakeTerminal : public TerminalBackend {
public:
    explicit FakeTerminal(TerminalSource source) : source(std::move(source)) {}

    TerminalSource source;
    std::string currentTitle;
    std::optional<std::string> currentDirectory;
    bool running = false;
    bool closed = false;
    int closeCount = 0;
    std::vector<std::string> sent;       // send(text:)
    std::vector<std::string> submitted;  // submit(_:)

    // Passes the event to the installed handler, if any.
    void raise(const TerminalEvent& event);

    std::shared_ptr<NativeView> view() override { return nullptr; }
    std::string title() override { return currentTitle; }
    std::optional<std::string> workingDirectory() override { return currentDirectory; }
    bool isRunning() override { return running; }
    void start() override { running = true; }
    void send(const std::string& text) override { sent.push_back(text); }
    void submit(const std::string& text) override { submitted.push_back(text); }
    void close() override;
    void setEventHandler(std::function<void(const TerminalEvent&)> handler) override { handler_ = std::move(handler); }

private:
    std::function<void(const TerminalEvent&)> handler_;
};

}  // namespace vexo::testing
