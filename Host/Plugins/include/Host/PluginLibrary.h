#pragma once

// Plug-in libraries on disk: finding them in a folder, opening one and taking its factory, and the
// host's rule on kit versions. A library, once opened, stays loaded for the life of the process:
// its code may back a vtable, a stored closure or a shared object of the kit long after its
// plug-in is unloaded, so it is never closed. Main thread.

#include "Kit/VEXOPlugin.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::host {

// Why a library could not be opened as a plug-in.
class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The files named lib*.so in the folder (links to files included), other than the kit's own
// libVEXOKit.so, sorted by name. A folder that cannot be listed gives none.
std::vector<std::filesystem::path> findPluginLibraries(const std::filesystem::path& folder);

// Opens the library (every symbol bound now, none made visible to other libraries), calls its
// entry function and takes the factory it returns, exactly once. Throws LibraryError when the
// library cannot be opened, has no entry function, or its entry gives no factory.
std::shared_ptr<PluginFactory> openPluginLibrary(const std::filesystem::path& path);

// Whether a plug-in built against `plugin` runs with this kit: the same major and minor version;
// the patch may differ.
bool isCompatible(const Version& plugin, const Version& kit = VEXOKit::compiledVersion);

}  // namespace vexo::host
