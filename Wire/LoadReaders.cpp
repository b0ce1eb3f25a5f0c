// What the load readers share: reading a file whole without throwing.
#include "LoadReaders.h"

#include "Base/FileIO.h"

namespace vexo::wire::loadreaders {

std::optional<std::string> readQuietly(const std::filesystem::path& path) {
    try {
        return base::readTextFile(path);
    } catch (const base::FileError&) {
        return std::nullopt;
    }
}

}  // namespace vexo::wire::loadreaders
