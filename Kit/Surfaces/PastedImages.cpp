// Pasted and dropped pictures: picture paths, pasted paths and raw data saved as new PNG files.

#include "Kit/PastedImages.h"

#include "Kit/URL.h"

#include "UI/Services/Pasteboard.h"

#include "Base/PrivateFolder.h"
#include "Base/UserFolders.h"
#include "Base/Uuid.h"
#include "Images/Bitmap.h"
#include "Images/PictureFile.h"
#include "Runtime/Clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace vexo {

namespace {

// Turns a pasteboard into paths of existing picture files or raw picture data, and writes raw data
// to disk as PNG. contents() takes a snapshot, pictures() decides from that snapshot alone, and
// save() converts data through png() and creates a file in folder(). The target folder is the one
// piece of mutable state shared by all callers, so it sits beside the mutex that setFolder() and
// folder() hold.
struct PastedFolder {
    std::mutex mutex;
    std::optional<std::filesystem::path> folder;
};

PastedFolder& pastedFolder() {
    static PastedFolder folder;
    return folder;
}

// "/a/Photo.JPG" gives "jpg"; a name without an extension gives an empty string, which is not in
// extensions(). The unsigned char parameter keeps tolower defined for bytes above 127.
std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Local time to the second, so two saves in one second share a stamp and save() has to add a
// random part.
std::string timeStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(rt::Clock::real()->wallNow());
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

// A write may take only part of the data, so the loop goes on from what was accepted. A write of
// zero bytes counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const Data& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

}  // namespace

const std::set<std::string>& PastedImages::extensions() {
    static const std::set<std::string> names{"png", "jpg", "jpeg", "gif", "webp", "heic", "tif", "tiff", "bmp"};
    return names;
}

void PastedImages::setFolder(std::filesystem::path folder) {
    std::lock_guard lock(pastedFolder().mutex);
    pastedFolder().folder = std::move(folder);
}

std::filesystem::path PastedImages::folder() {
    std::lock_guard lock(pastedFolder().mutex);
    // The default applies until setFolder() is called. The result is a copy made under the lock.
    return pastedFolder().folder.value_or(base::dataHome() / "VEXO" / "Pasted");
}

bool PastedImages::isImage(const std::string& path) { return extensions().contains(lowerExtension(path)); }

PasteboardContents PastedImages::contents(const ui::Pasteboard& pasteboard) {
    PasteboardContents contents;
    for (const ui::Pasteboard::Item& item : pasteboard.items())
        if (auto url = item.find(ui::Pasteboard::fileURL); url != item.end())
            contents.fileURLs.emplace_back(std::string(url->second.begin(), url->second.end()));
    contents.text = pasteboard.string(ui::Pasteboard::plainText);
    contents.png = pasteboard.data(ui::Pasteboard::png);
    contents.tiff = pasteboard.data(ui::Pasteboard::tiff);
    return contents;
}

PastedPictures PastedImages::pictures(const PasteboardContents& pasteboard) {
    std::vector<std::string> paths;
    for (const URL& url : pasteboard.fileURLs)
        if (url.isFileURL()) paths.push_back(url.path());
    // File URLs decide alone: one file that is not a picture makes the result empty, even when the
    // pasteboard also holds text or picture data.
    if (!paths.empty()) {
        if (std::ranges::all_of(paths, [](const std::string& p) { return isImage(p); })) return {std::move(paths), {}};
        return {};
    }
    if (pasteboard.text)
        if (std::optional<std::string> named = path(*pasteboard.text)) return {{*named}, {}};
    // TIFF is looked at only when there is no PNG.
    const std::optional<Data>& data = pasteboard.png ? pasteboard.png : pasteboard.tiff;
    if (!data || !holdsPicture(*data)) return {};
    return {{}, data};
}

bool PastedImages::holdsPicture(const Data& data) {
    // The PNG start is enough here, matching png(), which passes such data on without decoding it.
    if (images::startsLikePNG(data)) return true;
    const std::optional<images::PixelSize> size = images::measurePicture(data);
    // Widened before multiplying: 70000 x 70000 is 4,900,000,000, more than 32 bits hold.
    return size && static_cast<std::int64_t>(size->width) * size->height <= images::decodeMaxPixels;
}

std::optional<std::string> PastedImages::path(const std::string& text) {
    const char* blanks = " \t\n\r\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::nullopt;
    std::string path = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    // The ends are already trimmed, so a newline left here means several lines, not one path.
    if (path.find('\n') != std::string::npos) return std::nullopt;
    // The size check stops a lone quote from matching itself as both ends.
    if (path.size() > 1 && ((path.front() == '"' && path.back() == '"') || (path.front() == '\'' && path.back() == '\'')))
        path = path.substr(1, path.size() - 2);
    if (path.starts_with("file://")) path = URL(path).path();
    std::string unescaped;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The character after a backslash is taken literally, so a doubled backslash gives one; a
        // backslash at the very end stays.
        if (path[i] == '\\' && i + 1 < path.size()) ++i;
        unescaped += path[i];
    }
    path = base::expandingTilde(unescaped);
    if (!path.starts_with("/") || !isImage(path)) return std::nullopt;
    std::error_code error;
    // With an error code these calls do not throw; a path that cannot be examined counts as
    // missing.
    if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error)) return std::nullopt;
    return path;
}

std::optional<Data> PastedImages::png(const Data& data) {
    if (images::startsLikePNG(data)) return data;
    std::optional<images::Bitmap> bitmap = images::decode(data);
    if (!bitmap) return std::nullopt;
    return images::encodePNG(*bitmap);
}

std::optional<std::string> PastedImages::save(const Data& data) {
    // Converted before the folder is made, so undecodable data leaves nothing on disk.
    std::optional<Data> converted = png(data);
    if (!converted) return std::nullopt;
    std::filesystem::path folder = PastedImages::folder();
    if (!base::makePrivateFolder(folder)) return std::nullopt;
    const std::string stamp = timeStamp();
    // A fresh name each try: created only when no file has it (O_EXCL), never through a link.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path file = folder / ("Pasted-" + stamp + "-" + base::Uuid::random().toString().substr(0, 4) + ".png");
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Only a name clash is worth another try with new random characters; another error
            // ends the save.
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        bool written = writeAll(fd, *converted);
        // Closed whether or not the write succeeded, so the descriptor is not leaked. Its result
        // counts too, because close can report a late write error; either failure removes the
        // partial file.
        bool closed = ::close(fd) == 0;
        if (written && closed) return file.string();
        ::unlink(file.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vexo
