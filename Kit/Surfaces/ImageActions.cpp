// The actions on a picture file: reveal, preview, copy the picture (read on the pool), copy the path.

#include "Kit/ImageActions.h"

#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"
#include "Kit/PictureCopy.h"
#include "Kit/QuickLook.h"
#include "Kit/URL.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace vexo {

namespace {

// Turns a path into an action on the picture file, handing the work to the file manager, Quick
// Look or the pasteboard. absolutePath completes a relative path and folds . and .. by text alone,
// without following links; if completing fails, it returns the path as given. The actions that
// build file URLs go through it, while copyPath copies the text unchanged.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

void ImageActions::showInFinder(const std::string& path) { revealInFileManager({URL::fileURL(absolutePath(path))}); }

void ImageActions::quickLook(const std::string& path) { QuickLook::shared().show(URL::fileURL(absolutePath(path))); }

void ImageActions::copyImage(const std::string& path) {
    // The path is made absolute before the work starts, so a later change of working directory
    // can't lead to another file. The lambda owns its copy, as the caller's string may be gone
    // when it runs.
    PictureCopy::start([path = absolutePath(path)]() -> std::optional<std::vector<Pasteboard::Item>> {
        std::optional<Data> png = PictureCopy::pngOfFile(path);
        if (!png) return std::nullopt;  // unreadable: the pasteboard stays as it was
        std::string fileURL = URL::fileURL(path).string();
        // The picture's bytes and the file's URL go in as separate items. png is moved from here
        // and must not be read afterwards.
        return std::vector<Pasteboard::Item>{
            Pasteboard::Item{{std::string(Pasteboard::png), std::move(*png)}},
            Pasteboard::Item{{std::string(Pasteboard::fileURL), Data(fileURL.begin(), fileURL.end())}}};
    });
}

std::size_t ImageActions::copiesUnderWayForTesting() { return PictureCopy::underWayForTesting(); }

void ImageActions::copyPath(const std::string& path) { copyText(path); }

}  // namespace vexo
