// The application's quit path and its relaunch once this process has gone.

#include "UI/Services/Application.h"

#include <unistd.h>

namespace vexo::ui {

Application& Application::shared() {
    static Application application;
    return application;
}

Application::Application() = default;

Application::~Application() = default;

void Application::setUp(std::optional<Setup> setup) { setup_ = std::move(setup); }

void Application::terminate() {
    if (!setup_ || !setup_->terminate) return;
    std::function<void()> quit = setup_->terminate;
    quit();
}

void Application::relaunch() {
    if (!setup_) return;
    if (setup_->command.empty() || !setup_->run) {
        terminate();
        return;
    }
    // The quit waits for the runner's report: a process that ended at once could leave before its
    // watcher had started. A shell that did not start changes nothing: the application quits.
    setup_->run(relaunchProgram(::getpid(), setup_->command), [](bool) { Application::shared().terminate(); });
}

Opener::Program relaunchProgram(pid_t pid, const std::vector<std::string>& command) {
    // Only the number is written into the script; the command follows as the shell's $0 and $@.
    std::string script = "exec </dev/null >/dev/null 2>&1\n"
                         "while kill -0 " + std::to_string(pid) + " 2>/dev/null; do sleep 0.1; done\n"
                         "exec \"$0\" \"$@\"\n";
    Opener::Program program{{"/bin/sh", "-c", std::move(script)}, false};
    program.argv.insert(program.argv.end(), command.begin(), command.end());
    return program;
}

}  // namespace vexo::ui
