#pragma once

// Where a test finds what the build made: the programs, the kit and the plug-ins in the output
// folder, and the plug-ins built only for tests. ctest names both through VEXO_BIN and
// VEXO_TEST_PLUGINS; run by hand, a test executable in <build>/tests finds them beside its folder.

#include <cstdlib>
#include <filesystem>

namespace vexo::testing {

namespace detail {

inline std::filesystem::path buildFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

}  // namespace detail

// The output folder with the executables, the kit and the plug-ins.
inline std::filesystem::path outputFolder() {
    const char* folder = std::getenv("VEXO_BIN");
    return folder && *folder ? std::filesystem::path(folder) : detail::buildFolder() / "bin";
}

// The folder of the plug-ins built only for tests.
inline std::filesystem::path testPluginFolder() {
    const char* folder = std::getenv("VEXO_TEST_PLUGINS");
    return folder && *folder ? std::filesystem::path(folder) : detail::buildFolder() / "test-plugins";
}

}  // namespace vexo::testing
