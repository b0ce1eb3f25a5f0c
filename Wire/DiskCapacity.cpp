// Free and total space of the volume that holds a folder, from statvfs.
#include "LoadReaders.h"

#include <sys/statvfs.h>

namespace vexo::wire::loadreaders {

// Available means available to an unprivileged user: the blocks kept back for root are not counted.
std::optional<DiskCapacity> readDiskCapacity(const std::filesystem::path& folder) {
    struct statvfs volume {};
    if (folder.empty() || ::statvfs(folder.c_str(), &volume) != 0) return std::nullopt;
    std::uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    DiskCapacity capacity{
        .available = static_cast<std::uint64_t>(volume.f_bavail) * unit,
        .total = static_cast<std::uint64_t>(volume.f_blocks) * unit,
    };
    if (capacity.total == 0) return std::nullopt;
    return capacity;
}

}  // namespace vexo::wire::loadreaders
