// The temporary terminal core session of tests.

#include "CoreHome.h"

#include "Wire/EngineHome.h"

#include "Base/FileIO.h"

#include "TestSupport/BuildFolders.h"

#include <sys/stat.h>

#include <chrono>

namespace vexo::wire::testing {

CoreHome::CoreHome() {
    std::filesystem::create_directory(root_ / "home");
    // The two-argument form copies the attributes of the root folder; the next line then narrows
    // them to owner-only access, which the XDG rules require of a runtime folder.
    std::filesystem::create_directory(root_ / "run", root_.path());
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
}

// The body runs before the members are destroyed, so the server is stopped while its folders still
// exist.
CoreHome::~CoreHome() { run({"server", "stop"}); }

std::string CoreHome::program() { return (vexo::testing::outputFolder() / "mustr-core").string(); }

base::Environment CoreHome::environment() const {
    base::Environment environment = base::inheritedEnvironment();
    environment["HOME"] = (root_ / "home").string();
    environment["XDG_RUNTIME_DIR"] = (root_ / "run").string();
    return environment;
}

// An empty path selects the built program. The environment is made afresh on each call, and the
// run is limited to 20 seconds.
VerbRun CoreHome::run(const std::vector<std::string>& arguments, const std::string& path) const {
    base::RunRequest request;
    request.command = {path.empty() ? program() : path, arguments, std::nullopt,
                       CleanEnvironment::forMX(session, environment())};
    request.timeout = std::chrono::seconds(20);
    const base::RunResult result = base::runProcess(request);
    // A status of -1 means that the run reported no exit status.
    return {result.status.value_or(-1), result.outputText()};
}

void writeScript(const std::filesystem::path& path, const std::string& body) {
    base::writeFileAtomically(path, body, {.mode = 0755});
}

}  // namespace vexo::wire::testing
