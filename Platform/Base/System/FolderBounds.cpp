// Whether an entry's real path stays below a folder's real path.

#include "Base/FolderBounds.h"

#include <string>
#include <system_error>

namespace vexo::base {

// Resolves the folder once, links included, and later compares each entry's own resolved path with
// it as text. A folder that cannot be resolved leaves no root, so every entry is refused.
FolderBounds::FolderBounds(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (!error) root_ = std::move(root);
}

std::optional<std::filesystem::path> FolderBounds::inside(const std::filesystem::path& entry) const {
    if (!root_) return std::nullopt;
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(entry, error);
    if (error) return std::nullopt;
    std::string prefix = root_->string();
    // The slash keeps /a/bc from passing as inside /a/b.
    if (!prefix.ends_with('/')) prefix += '/';
    if (!resolved.string().starts_with(prefix)) return std::nullopt;
    return resolved;
}

}  // namespace vexo::base
