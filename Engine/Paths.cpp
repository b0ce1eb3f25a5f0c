// The engine's process-wide variant, home, executable and terminal core program paths.

#include "Paths.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"

#include <filesystem>
#include <system_error>

namespace vexo::engine::Paths {

namespace {

std::string readVariant() {
    const std::string& self = executable();
    // An empty path has an empty parent, so going on would read Info.json from the working
    // directory instead of the program's folder.
    if (self.empty()) return "dev";
    try {
        const base::Json info = base::parseJson(
            base::readTextFile(std::filesystem::path(self).parent_path() / "Info.json"));
        if (const base::Json* value = info.find("variant"))
            if (const std::string* text = value->asString()) return *text;
    } catch (const std::exception&) {
        // An unreadable or missing Info.json means the default variant.
    }
    return "dev";
}

}  // namespace

const std::string& executable() {
    static const std::string path = [] {
        std::error_code error;
        // This overload reports failure through the error code instead of throwing, so callers get
        // an empty path to test for.
        auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string() : resolved.string();
    }();
    return path;
}

const std::string& variant() {
    static const std::string value = readVariant();
    return value;
}

const wire::EngineHome& engine() {
    // First use runs one way, from here through the variant to the executable path, so no static
    // waits on itself.
    static const wire::EngineHome home = wire::EngineHome::forVariant(variant(), base::inheritedEnvironment());
    return home;
}

const std::string& mx() {
    static const std::string path =
        executable().empty() ? std::string("mustr-core")
                             : (std::filesystem::path(executable()).parent_path() / "mustr-core").string();
    return path;
}

}  // namespace vexo::engine::Paths
