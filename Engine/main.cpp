// The entry of VEXOEngine: "--shell-env" prints the login-shell environment; "--paths" prints the
// engine home, the log file and the terminal core session this environment gives (for scripts);
// otherwise the server is set up (or the process leaves quietly when another engine serves this
// home, and with status 1 and the reason on standard error when the home cannot hold one), the
// load timer and the reaper start, and the loop runs until a termination signal.

#include "Terminals/CoreSupervisor.h"
#include "EngineStartError.h"
#include "Load/LoadTimer.h"
#include "Paths.h"
#include "Server/Server.h"

#include "Wire/EngineHome.h"

#include "Base/PrivateFiles.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>

int main(int argc, char** argv) {
    using namespace vexo::engine;
    vexo::base::makeFilesPrivate();
    if (argc > 1 && std::string_view(argv[1]) == "--shell-env") printShellExports();
    if (argc > 1 && std::string_view(argv[1]) == "--paths") {
        const vexo::wire::EngineHome& home = Paths::engine();
        std::printf("home %s\nlog %s\ncore %s\n", home.home.c_str(), home.log().c_str(), home.core().c_str());
        return 0;
    }

    // What an older run left open to others in the engine's home is closed before the server starts.
    vexo::base::closeToOthers(Paths::engine().home);
    auto core = makeCoreSupervisor();
    std::unique_ptr<Server> server;
    try {
        server = Server::init({.home = Paths::engine(),
                               .core = core,
                               .load = Load::shared(),
                               .binary = vexo::wire::Binary::identity(Paths::executable())});
    } catch (const EngineStartError& error) {
        std::cerr << "VEXOEngine: cannot start in " << Paths::engine().home.string() << ": " << error.what() << '\n';
        return 1;
    }
    if (!server) return 0;
    Load::shared()->start();
    core->startReaper();
    server->run();
}
