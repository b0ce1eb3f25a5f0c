// The watch gathers changes for 0.2 s but hands over the first at once; `fire` then allows one
// callback per 0.3 s. Every path is resolved before it is compared, so a file reached through a
// linked folder matches the changes reported under its real folder.

#include "FolderWatcher.h"

#include "Base/TextCase.h"

#include "Runtime/FolderWatch.h"
#include "Runtime/MainLoop.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace vexo::peephole {

namespace {

using namespace std::chrono_literals;

constexpr auto streamLatency = 200ms;
constexpr auto callbackDelay = 300ms;

// Entries are lower case and have no dot, because `extensionOf` returns that form and the lookup
// is exact.
const std::set<std::string, std::less<>>& webExtensions() {
    static const std::set<std::string, std::less<>> extensions{
        "html", "htm", "js",  "mjs",  "cjs", "css",      "json", "svg",  "png",   "jpg", "jpeg", "gif",
        "webp", "avif", "wasm", "md", "markdown", "txt", "woff", "woff2", "ttf", "mp3", "wav",  "ogg"};
    return extensions;
}

// Given to the stream and checked again in `counts`, so both work from the same list.
const std::vector<std::string>& skipped() {
    static const std::vector<std::string> names{".git", ".lane", "node_modules", ".build", "Library"};
    return names;
}

// Empty on any failure, such as a missing file or a broken link; `real` relies on that to choose
// its fallback.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) return buffer;
    return {};
}

// Gives "/site" for "/site/a.html", "/" for "/a.html" and "." for a bare name, so the result is
// never empty.
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Empty parts are left out, so doubled or trailing slashes make no difference. The views point
// into the caller's text, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (from < path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > from) parts.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

// The last dot decides: "app.min.JS" gives "js". A name whose only dot comes first, such as
// ".png", has no extension.
std::string extensionOf(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return base::lowercased(name.substr(dot + 1));
}

}  // namespace

// `realpath` fails for a missing file, so then only the folder is resolved and the name put back:
// with /link leading to /site, a missing /link/a.html becomes /site/a.html. If the folder does not
// resolve either, the path comes back unchanged.
std::string FolderWatcher::real(const std::string& path) {
    if (std::string whole = resolved(path); !whole.empty()) return whole;
    std::string folder = resolved(folderOf(path));
    if (folder.empty()) return path;
    std::string name = path.substr(path.rfind('/') + 1);
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::shared_ptr<FolderWatcher> FolderWatcher::make(rt::MainLoop& loop, const URL& file, bool siblings,
                                                   std::function<void()> changed, std::function<void()> atLimit) {
    // `start` runs after the shared pointer exists, since `weak_from_this` would give an empty
    // pointer inside the constructor.
    std::shared_ptr<FolderWatcher> watcher(
        new FolderWatcher(loop, URL::fileURL(real(file.filePath())), std::move(changed)));
    watcher->start(siblings, std::move(atLimit));
    return watcher;
}

FolderWatcher::FolderWatcher(rt::MainLoop& loop, URL file, std::function<void()> changed)
    : loop_(loop), file_(std::move(file)), changed_(std::move(changed)) {}

FolderWatcher::~FolderWatcher() { stop(); }

void FolderWatcher::start(bool siblings, std::function<void()> atLimit) {
    siblings_ = siblings;
    rt::FolderWatch::Options options{.latency = streamLatency, .recursive = siblings, .deliverFirstAtOnce = true};
    if (siblings) {
        options.skippedNames = skipped();
        options.folderLimit = folderLimit;
        options.onFolderLimit = std::move(atLimit);
    }
    // The watcher owns the stream, so the callback holds it weakly; a strong pointer would keep
    // both alive for good.
    stream_ = std::make_unique<rt::FolderWatch>(
        loop_, std::vector<std::string>{folderOf(file_.filePath())}, std::move(options),
        [weak = weak_from_this(), siblings](const rt::FolderWatch::Changes& changes) {
            std::shared_ptr<FolderWatcher> self = weak.lock();
            if (!self) return;
            // Lost events may have held the file's own change.
            if (changes.rescan) return self->fire();
            for (const std::string& path : changes.paths) {
                if (self->counts(path, siblings)) return self->fire();
            }
        });
    // A stream that did not start is dropped, so `isRunning` need only test the pointer.
    if (!stream_->isRunning()) stream_.reset();
}

void FolderWatcher::stop() {
    stream_.reset();
    if (pending_) std::exchange(pending_, nullptr)();
}

bool FolderWatcher::isRunning() const { return stream_ != nullptr; }

// The file itself counts whatever its extension. Beside /site/index.html, /site/css/a.css counts
// too, while /site/node_modules/x.js does not.
bool FolderWatcher::counts(const std::string& path, bool siblings) const {
    std::string reported = URL::fileURL(real(path)).filePath();
    const std::string& watched = file_.filePath();
    if (reported == watched) return true;
    if (!siblings) return false;
    // Kept in a named string because the views in `folder` point into it.
    const std::string watchedFolder = folderOf(watched);
    std::vector<std::string_view> folder = components(watchedFolder);
    std::vector<std::string_view> parts = components(reported);
    // Whole components are compared, so /site2/a.css is not taken to be inside /site. The size
    // check also keeps `std::equal` from reading past the end of `parts`.
    if (parts.size() <= folder.size() || !std::equal(folder.begin(), folder.end(), parts.begin())) return false;
    // Checks just the folders between the watched one and the file name, so a page that itself
    // lies under "Library" keeps its siblings.
    for (std::size_t k = folder.size(); k + 1 < parts.size(); ++k) {
        if (std::ranges::find(skipped(), parts[k]) != skipped().end()) return false;
    }
    return webExtensions().contains(extensionOf(parts.back()));
}

// Later changes do not extend the wait: changes at 0, 100 and 250 ms give one callback at 300 ms.
void FolderWatcher::fire() {
    if (pending_) return;
    pending_ = loop_.after(callbackDelay, [weak = weak_from_this()] {
        std::shared_ptr<FolderWatcher> self = weak.lock();
        if (!self) return;
        // Cleared before the callback runs, so a change reported from then on can schedule
        // another.
        self->pending_ = nullptr;
        struct stat info {};
        if (::stat(self->file_.filePath().c_str(), &info) == 0) self->changed_();
    });
}

}  // namespace vexo::peephole
