#pragma once

// A terminal core session for tests: a temporary folder with its own home and runtime folder, in
// which the real `mustr-core` program (from the build's bin folder) runs its server. The
// destructor stops the server and removes the folder.

#include "Base/Process.h"

#include "TestSupport/ScratchFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexo::wire::testing {

struct VerbRun {
    int status = -1;
    std::string output;
};

class CoreHome {
public:
    static constexpr const char* session = "test";

    CoreHome();
    ~CoreHome();
    CoreHome(const CoreHome&) = delete;
    CoreHome& operator=(const CoreHome&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }
    // The build's mustr-core.
    static std::string program();
    // This process's environment with the session's HOME and XDG_RUNTIME_DIR (the core program's
    // environment is made from it, MX_SESSION included).
    base::Environment environment() const;

    // Runs the program at `path` (the build's when empty) with the arguments to its end.
    VerbRun run(const std::vector<std::string>& arguments, const std::string& path = {}) const;

private:
    // In /tmp: the core's unix socket lies in it.
    vexo::testing::ScratchFolder root_{vexo::testing::ScratchPlace::sockets};
};

// Writes an executable shell script.
void writeScript(const std::filesystem::path& path, const std::string& body);

}  // namespace vexo::wire::testing
