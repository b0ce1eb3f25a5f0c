#pragma once

// The private work folders of publishing (a publish's staged copy and archive, the artifacts home's
// clone), under VEXO's own cache folder rather than the system's temporary one. A folder in use
// holds a lock on a file inside it for as long as its run lasts, which the system lets go when the
// run ends, killed or not; `removeLeft` takes away every folder of a run that has ended. Any thread;
// the calls block on the file system.

#include "Base/UniqueFd.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vexo::exhibit {

// One work folder in use: removed with all it holds when the value goes.
class WorkFolder {
public:
    WorkFolder(std::filesystem::path path, base::UniqueFd lock) : path(std::move(path)), lock_(std::move(lock)) {}
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path path;

private:
    base::UniqueFd lock_;
};

namespace WorkFolders {

// <cache home>/VEXO/Publishing.
std::filesystem::path root();
// A new private folder in `root` named `prefix` and a random UUID, locked; nothing when it cannot be
// made.
std::unique_ptr<WorkFolder> make(std::string_view prefix, const std::filesystem::path& in = root());
// Removes every folder in `in` whose lock no run holds; the number removed.
std::size_t removeLeft(const std::filesystem::path& in = root());

}  // namespace WorkFolders

}  // namespace vexo::exhibit
