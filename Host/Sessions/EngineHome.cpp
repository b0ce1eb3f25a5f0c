// The engine home as the host finds it, and the terminal core session named after it.

#include "Host/EngineHome.h"

#include "Base/Fnv1a.h"
#include "Base/Graphemes.h"
#include "Base/UserFolders.h"

#include <cstdio>

namespace vexo::host {

namespace {

// "." and ".." resolved without looking at the disk, no trailing slash.
std::string standardized(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string EngineHome::coreSession() const {
    if (standardized(home) == standardized(defaultHome(variant))) {
        const std::string name = variant == "release" ? "vexo" : "vexo-" + variant;
        return std::string(base::graphemePrefix(name, 16));
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", base::fnv1a32(standardized(home)));
    return std::string("vexo-") + hex;
}

EngineHome EngineHome::forVariant(const std::string& variant, const base::Environment& environment) {
    if (auto found = environment.find("VEXO_HOME"); found != environment.end() && !found->second.empty())
        return EngineHome{std::filesystem::absolute(found->second), variant};
    return EngineHome{defaultHome(variant), variant};
}

std::filesystem::path EngineHome::defaultHome(const std::string& variant) {
    std::filesystem::path folder = base::dataHome() / "VEXO";
    return variant == "release" ? folder : folder / variant;
}

}  // namespace vexo::host
