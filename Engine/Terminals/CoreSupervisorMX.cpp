// The engine's terminal core supervision: the health check of the terminal core program, the
// idle-terminal reaper kept for the life of the process, and the login-shell environment printer.

#include "Terminals/CoreSupervisor.h"

#include "Terminals/Core.h"
#include "Terminals/Reaper.h"

#include "Wire/ShellEnvironment.h"

namespace vexo::engine {

namespace {

class MXCoreSupervisor final : public CoreSupervisor {
public:
    std::optional<pid_t> ensure() override { return Core::ensure(); }

    void startReaper() override {
        if (reaper_) return;
        reaper_ = std::make_unique<Reaper>();
        reaper_->start();
    }

private:
    std::unique_ptr<Reaper> reaper_;
};

}  // namespace

std::shared_ptr<CoreSupervisor> makeCoreSupervisor() {
    return std::make_shared<MXCoreSupervisor>();
}

void printShellExports() {
    wire::ShellEnvironment::printExports();
}

}  // namespace vexo::engine
