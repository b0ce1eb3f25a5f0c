// The actions on a picture file: reveal, preview, copy the picture (read on the pool), copy the path.

#include "Kit/ImageActions.h"

#include "Kit/MainThread.h"
#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"
#include "Kit/QuickLook.h"
#include "Kit/URL.h"

#include "Base/ForeignFile.h"
#include "Images/Bitmap.h"
#include "Images/PictureFile.h"
#include "Runtime/Background.h"
#include "Runtime/Task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace vexo {

namespace {

// The file's picture as PNG: PNG files as they are, other pictures encoded; nothing when the
// file is no regular file within the byte limit or no picture, or when its header tells a picture
// past the pixel limits, which is refused before a pixel is decoded. Blocking: runs on the pool.
std::optional<Data> pictureAsPNG(const std::string& path) {
    std::optional<base::ForeignFile> file = base::readForeignFile(path, images::maxFileBytes);
    if (!file) return std::nullopt;  // unreadable: the pasteboard stays as it was
    const Data& bytes = file->bytes;
    const std::optional<images::PixelSize> size = images::measurePicture(bytes);
    if (!size || !images::withinLimits(*size, {})) return std::nullopt;
    std::optional<images::Bitmap> bitmap = images::decode(bytes);
    if (!bitmap) return std::nullopt;
    if (images::startsLikePNG(bytes)) return std::move(file->bytes);
    return images::encodePNG(*bitmap);
}

// The copies asked for, on the main thread: only the newest one writes the pasteboard.
struct PictureCopies {
    std::uint64_t newest = 0;
    std::size_t underWay = 0;
};

PictureCopies& pictureCopies() {
    static PictureCopies copies;
    return copies;
}

// Counts a copy as under way for as long as its task lives, however it ends (also before it
// started: the task holds it from its making).
class CopyUnderWay {
public:
    CopyUnderWay() { ++pictureCopies().underWay; }
    CopyUnderWay(CopyUnderWay&& other) noexcept : counted_(std::exchange(other.counted_, false)) {}
    CopyUnderWay& operator=(CopyUnderWay&&) = delete;
    ~CopyUnderWay() {
        if (counted_) --pictureCopies().underWay;
    }

private:
    bool counted_ = true;
};

std::string absolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

rt::Task<void> copyPicture([[maybe_unused]] CopyUnderWay counted, std::string path, std::uint64_t number,
                           std::int64_t changeCount) {
    auto read = [path] { return pictureAsPNG(path); };
    std::optional<Data> png = co_await rt::background(std::move(read));
    Pasteboard& pasteboard = Pasteboard::general();
    // A later copy wins, of a picture or of anything else, whichever lands first.
    if (!png || number != pictureCopies().newest || pasteboard.changeCount() != changeCount) co_return;
    pasteboard.clearContents();
    std::string fileURL = URL::fileURL(path).string();
    pasteboard.writeItems({Pasteboard::Item{{std::string(Pasteboard::png), std::move(*png)}},
                           Pasteboard::Item{{std::string(Pasteboard::fileURL), Data(fileURL.begin(), fileURL.end())}}});
}

}  // namespace

void ImageActions::showInFinder(const std::string& path) { revealInFileManager({URL::fileURL(absolutePath(path))}); }

void ImageActions::quickLook(const std::string& path) { QuickLook::shared().show(URL::fileURL(absolutePath(path))); }

void ImageActions::copyImage(const std::string& path) {
    const std::uint64_t number = ++pictureCopies().newest;
    rt::spawn(MainThread::loop(),
              copyPicture(CopyUnderWay(), absolutePath(path), number, Pasteboard::general().changeCount()));
}

std::size_t ImageActions::copiesUnderWayForTesting() { return pictureCopies().underWay; }

void ImageActions::copyPath(const std::string& path) { copyText(path); }

}  // namespace vexo
