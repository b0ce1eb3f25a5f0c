// Finding, opening and version-checking plug-in libraries.

#include "Host/PluginLibrary.h"

#include <dlfcn.h>

#include <algorithm>

namespace vexo::host {

std::vector<std::filesystem::path> findPluginLibraries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> libraries;
    std::error_code error;
    // Both the constructor and increment report through error instead of throwing, and a failure
    // part-way ends the loop with the libraries gathered so far.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with("lib") || !name.ends_with(".so") || name == "libVEXOKit.so") continue;
        // A separate error code lets a dangling link be skipped without ending the scan.
        std::error_code statError;
        if (!std::filesystem::is_regular_file(entry->path(), statError)) continue;
        libraries.push_back(entry->path());
    }
    // Directory order is unspecified; sorting makes it repeatable which of two libraries claiming
    // one id is loaded first and keeps it.
    std::ranges::sort(libraries);
    return libraries;
}

std::shared_ptr<PluginFactory> openPluginLibrary(const std::filesystem::path& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once, and a null result must not
        // reach the string concatenation.
        const char* reason = ::dlerror();
        throw LibraryError("cannot load " + path.string() + ": " + (reason ? reason : "unknown reason"));
    }
    const std::string symbol(PluginEntry::symbol);
    auto entry = reinterpret_cast<PluginEntryFunction>(::dlsym(handle, symbol.c_str()));
    if (!entry) throw LibraryError(path.filename().string() + " has no " + symbol + " function");
    std::shared_ptr<PluginFactory> factory;
    try {
        // A std::exception from the entry becomes a LibraryError, the type PluginManager::load
        // catches around this call.
        factory = PluginEntry::take(entry());
    } catch (const std::exception& error) {
        throw LibraryError(symbol + " of " + path.filename().string() + " failed: " + error.what());
    }
    if (!factory) throw LibraryError(symbol + " of " + path.filename().string() + " gave no factory");
    return factory;
}

bool isCompatible(const Version& plugin, const Version& kit) {
    // Kit 2.3.9 accepts a plug-in built against 2.3.1, but not one built against 2.4.0 or 3.3.9.
    return plugin.major == kit.major && plugin.minor == kit.minor;
}

}  // namespace vexo::host
