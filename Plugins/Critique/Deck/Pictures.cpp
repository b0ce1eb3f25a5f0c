// Pictures read once per path, drawn size and file state, kept encoded.

#include "Deck/Pictures.h"

#include "Images/Bitmap.h"
#include "Images/PictureFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <tuple>

namespace vexo::critique {

namespace {

struct Stamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::uint64_t inode = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Entry {
    Stamp stamp;
    std::shared_ptr<const ui::EncodedPicture> picture;
};

// Enough for every picture of a few hundred cards; past it the cache starts again.
constexpr std::size_t cacheLimit = 512;

struct Cache {
    std::map<std::tuple<std::string, int, int>, Entry> entries;
    std::size_t reads = 0;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

Stamp stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return Stamp{true, static_cast<std::int64_t>(info.st_size),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                 static_cast<std::uint64_t>(info.st_ino)};
}

std::shared_ptr<const ui::EncodedPicture> read(const std::string& path, PictureSize size, const Stamp& stamp) {
    if (!stamp.exists) return nullptr;
    ++cache().reads;
    std::optional<images::Bitmap> bitmap = images::readPictureFile(path, size.width, size.height);
    if (!bitmap) return nullptr;
    std::optional<std::vector<std::uint8_t>> png = images::encodePNG(*bitmap);
    if (!png) return nullptr;
    return std::make_shared<const ui::EncodedPicture>(ui::EncodedPicture{bitmap->width, bitmap->height, std::move(*png)});
}

}  // namespace

std::shared_ptr<const ui::EncodedPicture> Pictures::load(const std::string& path, PictureSize size) {
    if (path.empty()) return nullptr;
    Cache& shared = cache();
    const Stamp stamp = stampOf(path);
    auto key = std::make_tuple(path, size.width, size.height);
    if (auto found = shared.entries.find(key); found != shared.entries.end() && found->second.stamp == stamp)
        return found->second.picture;
    if (shared.entries.size() >= cacheLimit) shared.entries.clear();
    auto picture = read(path, size, stamp);
    shared.entries[key] = Entry{stamp, picture};
    return picture;
}

std::size_t Pictures::fileReadsForTesting() { return cache().reads; }

void Pictures::clearForTesting() { cache().entries.clear(); }

}  // namespace vexo::critique
