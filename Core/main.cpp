// The entry of `mustr-core`, the terminal core program.

#include "Client/CoreCommand.h"

#include "Base/PrivateFiles.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    vexo::base::makeFilesPrivate();
    return vexo::core::runCommand(std::vector<std::string>(argv + 1, argv + argc));
}
