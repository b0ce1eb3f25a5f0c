#pragma once

// Where the host finds its plug-ins and keeps its files. Under the data folder:
//
//     Settings/<plugin>.json   each plug-in's settings ("vexo" holds the application's own)
//     Storage/<plugin>.json    each plug-in's stored values
//     Plugins/<plugin>/        each plug-in's own data folder
//     workspace.json           the stages, panes and tabs
//     defaults.json            the application's defaults (window frames, asked-once flags)
//     WebData/                 the web engine's profile, shared by every web surface
//
// The log is a JSON-lines file in the state folder. A plain value; any thread.

#include "Base/Process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::host {

struct HostFolders {
    std::filesystem::path plugins;  // the plug-in libraries
    std::filesystem::path data;     // the data folder
    std::filesystem::path log;      // the log file

    std::filesystem::path settings() const { return data / "Settings"; }
    std::filesystem::path storage() const { return data / "Storage"; }
    std::filesystem::path pluginData(std::string_view pluginID) const;
    std::filesystem::path workspace() const { return data / "workspace.json"; }
    std::filesystem::path drafts() const { return data / "drafts.json"; }
    std::filesystem::path defaults() const { return data / "defaults.json"; }
    std::filesystem::path webData() const { return data / "WebData"; }
    // The folders of VEXO's own in the data, state and cache homes, the data folder first: nothing
    // else of the person's is among them.
    std::vector<std::filesystem::path> own() const;

    // The folders of a run of the program in `programFolder` (where the executable, its Info.json
    // and the plug-ins lie): plug-ins from `pluginFolder` or the program folder; data in
    // `dataFolder`, else $VEXO_HOME, else <data home>/VEXO, with a folder of the variant below it
    // unless the variant is "release"; the log at <state home>/VEXO/[<variant>-]host.jsonl.
    static HostFolders standard(const std::filesystem::path& programFolder,
                                const std::optional<std::filesystem::path>& pluginFolder,
                                const std::optional<std::filesystem::path>& dataFolder,
                                const base::Environment& environment);

    // The variant named by Info.json in the program folder; "dev" when it names none.
    static std::string variant(const std::filesystem::path& programFolder);
    // The folder of the running executable.
    static std::filesystem::path programFolder();
};

// A file or folder name for a plug-in id: ASCII letters, digits, "-", "_" and "." stay, every
// other byte (and a leading ".") becomes "%" and two hex digits, so no id can leave its folder
// and two ids never share a name.
std::string fileNameFor(std::string_view pluginID);

}  // namespace vexo::host
