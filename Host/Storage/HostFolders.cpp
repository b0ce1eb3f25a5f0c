// The host's folders and the file names of plug-in ids.

#include "Host/HostFolders.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/UserFolders.h"

namespace vexo::host {

// Derives the host's data, plug-in and log folders from the program folder, optional overrides and
// the environment, and turns plug-in ids into file names. standard() first reads the variant,
// which keeps the default data folders and the logs of different builds apart. pluginData() passes
// the id through fileNameFor(), so an id holding slashes or leading dots still names a single
// folder directly below Plugins.
std::filesystem::path HostFolders::pluginData(std::string_view pluginID) const {
    return data / "Plugins" / fileNameFor(pluginID);
}

std::vector<std::filesystem::path> HostFolders::own() const {
    // The two caches of the project pages sit in the cache home under names of their own.
    return {data,
            base::dataHome() / "VEXO",
            log.parent_path(),
            base::cacheHome() / "VEXO",
            base::cacheHome() / "Project Changes",
            base::cacheHome() / "Project Docs"};
}

// The data folder is the argument, else a non-empty VEXO_HOME, else the default, and only the
// default gets a variant folder. With variant "dev" the default is VEXO/dev in the data home.
HostFolders HostFolders::standard(const std::filesystem::path& programFolder,
                                  const std::optional<std::filesystem::path>& pluginFolder,
                                  const std::optional<std::filesystem::path>& dataFolder,
                                  const base::Environment& environment) {
    const std::string variant = HostFolders::variant(programFolder);
    HostFolders folders;
    folders.plugins = std::filesystem::absolute(pluginFolder.value_or(programFolder));
    if (dataFolder) {
        folders.data = std::filesystem::absolute(*dataFolder);
    } else if (auto home = environment.find("VEXO_HOME"); home != environment.end() && !home->second.empty()) {
        folders.data = std::filesystem::absolute(home->second);
    } else {
        folders.data = base::dataHome() / "VEXO";
        if (variant != "release") folders.data /= variant;
    }
    // The log ignores both data overrides: "dev" writes dev-host.jsonl and "release" writes
    // host.jsonl, wherever the data lies.
    folders.log = base::stateHome() / "VEXO" / ((variant == "release" ? "" : variant + "-") + "host.jsonl");
    return folders;
}

std::string HostFolders::variant(const std::filesystem::path& programFolder) {
    try {
        base::Json info = base::parseJson(base::readTextFile(programFolder / "Info.json"));
        // A variant that is absent, empty or not a text also falls through to "dev".
        if (const base::Json* variant = info.find("variant"))
            if (const std::string* text = variant->asString(); text && !text->empty()) return *text;
    } catch (const std::exception&) {
        // A missing or unreadable Info.json leaves the development variant.
    }
    return "dev";
}

std::filesystem::path HostFolders::programFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path();
    return exe.parent_path();
}

std::string fileNameFor(std::string_view pluginID) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < pluginID.size(); ++i) {
        const auto byte = static_cast<unsigned char>(pluginID[i]);
        // A leading dot is escaped, so ".." becomes "%2E." and cannot climb to the parent folder.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || (byte == '.' && i > 0);
        if (plain) {
            name += static_cast<char>(byte);
        } else {
            name += '%';
            // High half first: a slash, byte 0x2F, becomes "%2F".
            name += kHex[byte >> 4];
            name += kHex[byte & 0xF];
        }
    }
    // No other id yields a lone "%", since a percent sign itself becomes "%25".
    return name.empty() ? "%" : name;
}

}  // namespace vexo::host
