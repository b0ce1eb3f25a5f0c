#pragma once

// The running application itself: its normal quit path, and starting it again. The host sets it up
// when it runs as the application (the `vexo` program without a verb): the command that starts it
// (its executable's path, then its arguments), a runner for programs and the quit. Until then, and
// in one-shot commands and tests that set up nothing, there is no application to end: `terminate`
// and `relaunch` do nothing.
//
// `relaunch` starts, through the runner, `/bin/sh` with a script that waits until this process is
// gone and then starts the command; once the runner has reported (whether the shell started or
// not), the application quits. The command's words reach the shell as arguments, never as script
// text. One process-wide instance. Main thread.

#include "UI/Export.h"
#include "UI/Services/Opener.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

class VEXO_UI_EXPORT Application {
public:
    struct Setup {
        // Starts the application: its executable's absolute path, then its arguments.
        std::vector<std::string> command;
        // Starts programs and reports on the main loop (Opener::systemPrograms, or a test's record).
        Opener::Run run;
        // The normal quit path.
        std::function<void()> terminate;
    };

    static Application& shared();
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Nothing takes the set-up away: the application is no longer there to end.
    void setUp(std::optional<Setup> setup);
    bool isSetUp() const { return setup_.has_value(); }

    // Quits through the normal path.
    void terminate();
    // Starts a new instance once this process has exited, then quits.
    void relaunch();

private:
    std::optional<Setup> setup_;
};

// The program that waits until process `pid` has exited (asking every 0.1 s) and then starts
// `command` in its place, its standard streams on the null device.
Opener::Program relaunchProgram(pid_t pid, const std::vector<std::string>& command);

}  // namespace vexo::ui
