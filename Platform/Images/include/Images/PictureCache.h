#pragma once

// Pictures from files made ready to show and kept, so drawing them again reads no file. A cache is
// keyed by path and drawn size; each owner makes its own with its rules: how many pictures it
// keeps (the one used longest ago goes first), whether a path that gave no picture is remembered,
// and whether an entry holds only while the file keeps its size, modification time and inode.
// `readPicture` reads a file under a reader's rules on any thread; a cache itself belongs to one
// thread.

#include "Images/EncodedImage.h"
#include "Images/PictureFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>

namespace vexo::images {

// The size a picture is drawn at, in pixels: it is scaled down (never up) to fit inside.
struct PictureSize {
    int width = 0;
    int height = 0;
    friend auto operator<=>(const PictureSize&, const PictureSize&) = default;
};

// How the file at a path was when it was looked at.
struct FileStamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::uint64_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    static FileStamp of(const std::filesystem::path& path);
};

enum class PictureEncoding : std::uint8_t {
    png,      // always PNG
    display,  // JPEG when every pixel is opaque, else PNG
};

struct PictureRules {
    PictureSize size;
    PictureFileLimits limits;
    PictureEncoding encoding = PictureEncoding::png;
};

// The picture at the path under the rules; nothing when the file is no picture within them.
std::shared_ptr<const EncodedImage> readPicture(const std::filesystem::path& path, const PictureRules& rules);
// The picture in a picture file's bytes under the rules (`limits.fileBytes` bounds the bytes).
std::shared_ptr<const EncodedImage> readPicture(std::span<const std::uint8_t> bytes, const PictureRules& rules);

class PictureCache {
public:
    struct Options {
        std::size_t countLimit = 64;
        // A path that gave no picture is remembered (as nothing) instead of read again next time.
        bool keepsFailures = false;
        // An entry holds only while its file's stamp is unchanged.
        bool followsFiles = false;
    };

    explicit PictureCache(Options options);

    // The kept picture of the path at the size: a picture, or nothing remembered as a failure; no
    // value when there is none to use (with `followsFiles`, the file is looked at, never read).
    std::optional<std::shared_ptr<const EncodedImage>> object(const std::string& path, PictureSize size);
    // Keeps the result of reading the path at the size; `stamp` is the file as it was before the
    // read. A failure is kept only with `keepsFailures`.
    void setObject(std::shared_ptr<const EncodedImage> picture, const std::string& path, PictureSize size,
                   const FileStamp& stamp = {});

    // The kept picture, else the file read now under the rules and kept.
    std::shared_ptr<const EncodedImage> load(const std::string& path, const PictureRules& rules);

    std::size_t count() const { return entries_.size(); }
    // How many times `load` read a file.
    std::size_t reads() const { return reads_; }

private:
    using Key = std::tuple<std::string, int, int>;
    using Order = std::list<Key>;  // most recently used first
    struct Entry {
        std::shared_ptr<const EncodedImage> picture;
        FileStamp stamp;
        Order::iterator place;
    };

    Options options_;
    Order order_;
    std::map<Key, Entry> entries_;
    std::size_t reads_ = 0;
};

}  // namespace vexo::images
