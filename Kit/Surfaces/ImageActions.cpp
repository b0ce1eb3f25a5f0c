// The actions on a picture file: reveal, preview, copy the picture, copy the path.

#include "Kit/ImageActions.h"

#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"
#include "Kit/QuickLook.h"
#include "Kit/URL.h"

#include "Base/FileIO.h"
#include "Images/Bitmap.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace vexo {

namespace {

// The file's picture as PNG: PNG files as they are, other pictures encoded; nothing when the
// file cannot be read or is no picture.
std::optional<Data> pictureAsPNG(const std::string& path) {
    Data bytes;
    try {
        bytes = base::readFile(path);
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable: the pasteboard stays as it was
    }
    std::optional<images::Bitmap> bitmap = images::decode(bytes);
    if (!bitmap) return std::nullopt;
    if (images::startsLikePNG(bytes)) return bytes;
    return images::encodePNG(*bitmap);
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

void ImageActions::showInFinder(const std::string& path) { revealInFileManager({URL::fileURL(absolutePath(path))}); }

void ImageActions::quickLook(const std::string& path) { QuickLook::shared().show(URL::fileURL(absolutePath(path))); }

void ImageActions::copyImage(const std::string& path) {
    std::optional<Data> png = pictureAsPNG(path);
    if (!png) return;
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    std::string fileURL = URL::fileURL(absolutePath(path)).string();
    pasteboard.writeItems({Pasteboard::Item{{std::string(Pasteboard::png), std::move(*png)}},
                           Pasteboard::Item{{std::string(Pasteboard::fileURL), Data(fileURL.begin(), fileURL.end())}}});
}

void ImageActions::copyPath(const std::string& path) { copyText(path); }

}  // namespace vexo
