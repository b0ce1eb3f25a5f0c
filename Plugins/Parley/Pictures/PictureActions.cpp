// Pictures as files named by their bytes, and copying (on the pool) and previewing them.

#include "Pictures/PictureActions.h"

#include "Kit/Pasteboard.h"
#include "Kit/PictureCopy.h"

#include "Base/FileIO.h"
#include "Base/PrivateFolder.h"
#include "Base/Sha256.h"
#include "Base/UserFolders.h"

#include "UI/Services/Opener.h"

#include <algorithm>

namespace vexo::parley {

namespace fs = std::filesystem;

std::string PictureActions::extension(std::span<const std::uint8_t> bytes) {
    auto begins = [&](std::initializer_list<std::uint8_t> magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin() + at);
    };
    if (begins({0xFF, 0xD8})) return "jpg";
    if (begins({'G', 'I', 'F'})) return "gif";
    if (bytes.size() >= 13 && begins({'W', 'E', 'B', 'P'}, 8)) return "webp";
    return "png";
}

std::string PictureActions::fileName(std::span<const std::uint8_t> bytes) {
    const base::Sha256Digest digest = base::sha256(bytes);
    return base::hexLower(std::span<const std::uint8_t>(digest.data(), 12)) + "." + extension(bytes);
}

fs::path PictureActions::folder() { return base::cacheHome() / "VEXO" / "chat" / "images"; }

std::optional<fs::path> PictureActions::file(const transcripts::Picture& picture) {
    if (!picture.data) return std::nullopt;
    const std::vector<std::uint8_t>& bytes = *picture.data;
    const fs::path place = folder();
    const fs::path path = place / fileName(bytes);
    std::error_code missing;
    // A file is only ever renamed into place whole, so one that is there is complete.
    if (fs::exists(fs::symlink_status(path, missing))) return path;
    // Transcript pictures may be private screenshots: the folder is the user's alone.
    if (!base::makePrivateFolder(place)) return std::nullopt;
    try {
        base::writeFileAtomically(path, std::span<const std::uint8_t>(bytes), {.mode = 0600});
    } catch (const base::FileError&) {
        return std::nullopt;  // a later call tries again
    }
    return path;
}

void PictureActions::copy(const transcripts::Picture& picture) {
    if (!picture.data) return;
    PictureCopy::start([bytes = picture.data]() -> std::optional<std::vector<Pasteboard::Item>> {
        std::optional<Data> png = PictureCopy::png(*bytes);
        if (!png) return std::nullopt;
        return std::vector<Pasteboard::Item>{Pasteboard::Item{{std::string(Pasteboard::png), std::move(*png)}}};
    });
}

void PictureActions::preview(const transcripts::Picture& picture) {
    if (std::optional<fs::path> path = file(picture)) ui::Opener::shared().open(path->string());
}

}  // namespace vexo::parley
