// Project folders under the project roots.

#include "Store/Housekeeping.h"

#include "Base/UserFolders.h"

#include <filesystem>
#include <system_error>

namespace vexo::clockwork {

// Walks the direct entries of each root and collects the folders, passing over roots that fail
// instead of reporting them.
std::vector<std::string> Housekeeping::projects(const std::vector<std::string>& roots) {
    std::vector<std::string> found;
    for (const std::string& root : roots) {
        std::string expanded = root;
        // substr(1) drops only the tilde: "~/Code" becomes the home folder plus "/Code", while
        // "~bob/x" is left unexpanded.
        if (root == "~" || root.starts_with("~/")) expanded = base::homeFolder().string() + root.substr(1);
        std::error_code error;
        std::filesystem::directory_iterator entries(expanded, error);
        if (error) continue;
        for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            if (error) break;
            std::string name = entries->path().filename().string();
            if (name.starts_with(".")) continue;
            std::string path = expanded + "/" + name;
            std::error_code notFolder;
            // Follows links; a broken one gives false through the error code instead of throwing.
            if (std::filesystem::is_directory(path, notFolder)) found.push_back(std::move(path));
        }
    }
    return found;
}

}  // namespace vexo::clockwork
