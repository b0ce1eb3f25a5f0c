// The deck's pictures: one cache that follows its files and remembers what did not load, filled by
// reads on the pool.

#include "Deck/Pictures.h"

#include "Kit/MainThread.h"

#include "Runtime/Background.h"
#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <cstdint>
#include <exception>
#include <set>
#include <tuple>
#include <utility>

namespace vexo::critique {

namespace {

using PictureKey = std::tuple<std::string, int, int>;

struct PicturesState {
    // Enough for every picture of a few hundred cards.
    images::PictureCache cache{{.countLimit = 512, .keepsFailures = true, .followsFiles = true}};
    std::set<PictureKey> reading;
    std::size_t reads = 0;
    // Counts the reads that landed; read by the bodies told `reading`, so they are evaluated again.
    rt::Observable<std::uint64_t> landed{0};
};

std::shared_ptr<PicturesState>& pictures() {
    static std::shared_ptr<PicturesState> shared = std::make_shared<PicturesState>();
    return shared;
}

struct FileRead {
    std::shared_ptr<const images::EncodedImage> picture;
    images::FileStamp stamp;  // as the file was before the read: one changed meanwhile is read again
};

// Blocking: runs on the pool. The reader measures the picture from its header and refuses one
// past the pixel limits before a pixel is decoded.
FileRead readPictureFile(const std::string& path, images::PictureSize size) {
    FileRead read{nullptr, images::FileStamp::of(path)};
    if (!read.stamp.exists) return read;
    try {
        read.picture = images::readPicture(path, {.size = size});
    } catch (const std::exception&) {
        // Out of memory for a picture within the limits: it shows as missing, like a broken file.
    }
    return read;
}

// The mark of a read under way, taken off however the read ends: landed, cancelled, or dropped
// with its loop, also before it started (the task holds it from its making).
class ReadingMark {
public:
    ReadingMark(std::weak_ptr<PicturesState> state, PictureKey key) : state_(std::move(state)), key_(std::move(key)) {}
    ReadingMark(ReadingMark&& other) noexcept
        : state_(std::exchange(other.state_, {})), key_(std::move(other.key_)) {}
    ReadingMark& operator=(ReadingMark&&) = delete;
    ~ReadingMark() { takeOff(); }

    // Before the read is told: a body evaluated again may start the next read of the same key.
    void takeOff() {
        if (auto state = std::exchange(state_, {}).lock()) state->reading.erase(key_);
    }

private:
    std::weak_ptr<PicturesState> state_;
    PictureKey key_;
};

rt::Task<void> readDeckPicture(std::weak_ptr<PicturesState> weak, ReadingMark mark, std::string path,
                               images::PictureSize size) {
    auto read = [path, size] { return readPictureFile(path, size); };
    FileRead result = co_await rt::background(std::move(read));
    auto state = weak.lock();
    if (!state) co_return;
    state->cache.setObject(std::move(result.picture), path, size, result.stamp);
    mark.takeOff();
    state->landed.set(state->landed.peek() + 1);
}

}  // namespace

Pictures::Loaded Pictures::load(const std::string& path, images::PictureSize size) {
    if (path.empty()) return {};
    PicturesState& state = *pictures();
    if (std::optional<std::shared_ptr<const images::EncodedImage>> kept = state.cache.object(path, size))
        return {std::move(*kept), false};
    if (PictureKey key{path, size.width, size.height}; state.reading.insert(key).second) {
        ++state.reads;
        rt::spawn(MainThread::loop(), readDeckPicture(pictures(), ReadingMark(pictures(), std::move(key)), path, size));
    }
    state.landed.get();
    return {nullptr, true};
}

std::size_t Pictures::fileReadsForTesting() { return pictures()->reads; }

std::size_t Pictures::readingForTesting() { return pictures()->reading.size(); }

}  // namespace vexo::critique
