// A picture copied to the pasteboard: made on the pool, written on the main thread, the later copy winning.

#include "Kit/PictureCopy.h"

#include "Kit/MainThread.h"

#include "Base/ForeignFile.h"
#include "Images/Bitmap.h"
#include "Images/PictureFile.h"
#include "Runtime/Background.h"
#include "Runtime/Task.h"

#include <cstdint>
#include <utility>

namespace vexo {

namespace {

// The copies asked for, on the main thread: only the newest one writes the pasteboard.
struct Copies {
    std::uint64_t newest = 0;
    std::size_t underWay = 0;
};

Copies& copies() {
    static Copies all;
    return all;
}

// Counts a copy as under way for as long as its task lives, however it ends (also before it
// started: the task holds it from its making).
class CopyUnderWay {
public:
    CopyUnderWay() { ++copies().underWay; }
    CopyUnderWay(CopyUnderWay&& other) noexcept : counted_(std::exchange(other.counted_, false)) {}
    CopyUnderWay& operator=(CopyUnderWay&&) = delete;
    ~CopyUnderWay() {
        if (counted_) --copies().underWay;
    }

private:
    bool counted_ = true;
};

rt::Task<void> copyItems([[maybe_unused]] CopyUnderWay counted, PictureCopy::Items make, std::uint64_t number,
                         std::int64_t changeCount) {
    std::optional<std::vector<Pasteboard::Item>> items = co_await rt::background(std::move(make));
    Pasteboard& pasteboard = Pasteboard::general();
    // A later copy wins, of a picture or of anything else, whichever lands first.
    if (!items || number != copies().newest || pasteboard.changeCount() != changeCount) co_return;
    pasteboard.clearContents();
    pasteboard.writeItems(std::move(*items));
}

}  // namespace

std::optional<Data> PictureCopy::png(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > images::maxFileBytes) return std::nullopt;
    const std::optional<images::PixelSize> size = images::measurePicture(bytes);
    if (!size || !images::withinLimits(*size, {})) return std::nullopt;
    std::optional<images::Bitmap> bitmap = images::decode(bytes);
    if (!bitmap) return std::nullopt;
    if (images::startsLikePNG(bytes)) return Data(bytes.begin(), bytes.end());
    return images::encodePNG(*bitmap);
}

std::optional<Data> PictureCopy::pngOfFile(const std::string& path) {
    std::optional<base::ForeignFile> file = base::readForeignFile(path, images::maxFileBytes);
    if (!file) return std::nullopt;
    return png(file->bytes);
}

void PictureCopy::start(Items items) {
    const std::uint64_t number = ++copies().newest;
    rt::spawn(MainThread::loop(),
              copyItems(CopyUnderWay(), std::move(items), number, Pasteboard::general().changeCount()));
}

std::size_t PictureCopy::underWayForTesting() { return copies().underWay; }

}  // namespace vexo
