// Pictures from files kept by path and drawn size, used again while their files are unchanged.

#include "Images/PictureCache.h"

#include "Images/Thumbnail.h"

#include <sys/stat.h>

namespace vexo::images {

// Turns picture files into encoded images and keeps the results, so a repeated request for the
// same path and size need not decode again. A load asks for a kept entry first, then stamps the
// file, reads and encodes it, and stores the outcome with that earlier stamp. The map finds
// entries while the list holds their keys by recency; each entry keeps an iterator into the list,
// so both containers must change together.
FileStamp FileStamp::of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return FileStamp{true, static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     static_cast<std::uint64_t>(info.st_ino)};
}

namespace {

std::shared_ptr<const EncodedImage> encodedPicture(const std::optional<Bitmap>& bitmap, const PictureRules& rules) {
    if (!bitmap) return nullptr;
    if (rules.encoding == PictureEncoding::display) {
        std::optional<EncodedImage> encoded = encodeForDisplay(*bitmap);
        return encoded ? std::make_shared<const EncodedImage>(std::move(*encoded)) : nullptr;
    }
    std::optional<std::vector<std::uint8_t>> png = encodePNG(*bitmap);
    if (!png) return nullptr;
    return std::make_shared<const EncodedImage>(EncodedImage{"image/png", std::move(*png), bitmap->width, bitmap->height});
}

}  // namespace

std::shared_ptr<const EncodedImage> readPicture(const std::filesystem::path& path, const PictureRules& rules) {
    return encodedPicture(readPictureFile(path, rules.size.width, rules.size.height, rules.limits), rules);
}

std::shared_ptr<const EncodedImage> readPicture(std::span<const std::uint8_t> bytes, const PictureRules& rules) {
    return encodedPicture(readPictureBytes(bytes, rules.size.width, rules.size.height, rules.limits), rules);
}

PictureCache::PictureCache(Options options) : options_(options) {}

std::optional<std::shared_ptr<const EncodedImage>> PictureCache::object(const std::string& path, PictureSize size) {
    auto found = entries_.find(Key{path, size.width, size.height});
    if (found == entries_.end()) return std::nullopt;
    // An entry that no longer matches stays in place here; `load` then overwrites or drops it
    // through `setObject`.
    if (options_.followsFiles && found->second.stamp != FileStamp::of(path)) return std::nullopt;
    // Splicing moves the list node without invalidating iterators, so `place` stays right.
    order_.splice(order_.begin(), order_, found->second.place);
    return found->second.picture;
}

void PictureCache::setObject(std::shared_ptr<const EncodedImage> picture, const std::string& path, PictureSize size,
                             const FileStamp& stamp) {
    Key key{path, size.width, size.height};
    if (!picture && !options_.keepsFailures) {
        // What failed is read again next time, not answered by an older picture.
        if (auto found = entries_.find(key); found != entries_.end()) {
            order_.erase(found->second.place);
            entries_.erase(found);
        }
        return;
    }
    if (auto found = entries_.find(key); found != entries_.end()) {
        found->second.picture = std::move(picture);
        found->second.stamp = stamp;
        order_.splice(order_.begin(), order_, found->second.place);
        return;
    }
    // The list node comes first because the entry needs an iterator to it.
    order_.push_front(key);
    entries_.emplace(std::move(key), Entry{std::move(picture), stamp, order_.begin()});
    // One call adds at most one entry, so dropping one is enough. With a limit of 0 the entry just
    // added goes again, and `load` still returns its own pointer.
    if (entries_.size() > options_.countLimit) {
        // The map goes first, since its key is read from the list node that is popped next.
        entries_.erase(order_.back());
        order_.pop_back();
    }
}

std::shared_ptr<const EncodedImage> PictureCache::load(const std::string& path, const PictureRules& rules) {
    if (path.empty()) return nullptr;
    // Only the size in the rules is part of the key: a picture kept under other limits or another
    // encoding would be returned as it is.
    if (std::optional<std::shared_ptr<const EncodedImage>> kept = object(path, rules.size)) return *kept;
    // Stamped before the read: a file changed while it is read is read again next time.
    const FileStamp stamp = FileStamp::of(path);
    std::shared_ptr<const EncodedImage> picture;
    // A missing file is not counted as a read, but its null result still reaches `setObject`,
    // which remembers it or drops the older entry.
    if (stamp.exists) {
        ++reads_;
        picture = readPicture(path, rules);
    }
    setObject(picture, path, rules.size, stamp);
    return picture;
}

}  // namespace vexo::images
