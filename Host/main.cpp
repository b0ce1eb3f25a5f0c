// The `vexo` program: the stand-in host application.

#include "Host/CommandLine.h"
#include "Host/HostFolders.h"

#include "Base/PrivateFiles.h"

#include <signal.h>

#include <iostream>

// Parses the arguments and runs the verb, turning exceptions into a message and exit status.
int main(int argc, char** argv) {
    using namespace vexo::host;
    // Process-wide settings precede any verb; with SIGPIPE ignored, writing to a closed pipe fails
    // with EPIPE instead of killing the process.
    vexo::base::makeFilesPrivate();
    ::signal(SIGPIPE, SIG_IGN);
    try {
        CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        return runCommandLine(command, HostFolders::programFolder(), vexo::base::inheritedEnvironment(), std::cout,
                              std::cerr, std::cin);
    } catch (const UsageError& error) {
        // UsageError is itself a std::exception, so its handler must stay first.
        std::cerr << "vexo: " << error.what() << '\n' << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "vexo: " << error.what() << '\n';
        return 1;
    }
}
