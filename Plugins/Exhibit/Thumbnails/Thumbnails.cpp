// The thumbnail cache: asking, the cached files and their staleness, the render queue and the
// choice of how each source is drawn.

#include "Thumbnails/Thumbnails.h"

#include "Thumbnails/Markdown.h"
#include "Publisher/Publisher.h"

#include "Kit/MainThread.h"

#include "Base/FileIO.h"
#include "Base/Utf8Repair.h"
#include "Images/Bitmap.h"
#include "Images/ImageHeader.h"
#include "Images/PdfPages.h"
#include "Images/PictureFile.h"
#include "Runtime/Background.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace vexo::exhibit {

namespace fs = std::filesystem;

namespace {

// The most of a text source read for its page, and of a cached picture.
constexpr std::uintmax_t thumbnailTextBytes = 2 * 1024 * 1024;
// A larger cached file counts as no cache, and the source is drawn again.
constexpr std::uintmax_t thumbnailCacheBytes = 16 * 1024 * 1024;

// Lower case and without the dot, "A.PDF" giving "pdf"; empty when the name has no extension.
std::string thumbnailExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::optional<fs::file_time_type> thumbnailModified(const fs::path& path) {
    std::error_code error;
    fs::file_time_type time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

// Whether the source (a folder's index page) was changed after the cached picture was written.
bool thumbnailSourceChanged(const Published& record, const fs::path& cache) {
    fs::path source = record.source;
    std::error_code error;
    if (fs::is_directory(source, error)) source /= "index.html";
    std::optional<fs::file_time_type> cached = thumbnailModified(cache);
    std::optional<fs::file_time_type> changed = thumbnailModified(source);
    // If either time cannot be read the source counts as unchanged, so a cached picture stays in
    // use after its source is deleted.
    return cached && changed && *changed > *cached;
}

// A regular file's start as UTF-8 text (a character cut at the end dropped); nothing when it is no
// regular file, cannot be read or is not UTF-8.
std::optional<std::string> thumbnailText(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(thumbnailTextBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file leaves the rest of the buffer as zero bytes, which must not reach the page.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() == thumbnailTextBytes) {
        // Only a full buffer can end inside a character. The walk goes back over the continuation
        // bytes, and the cut falls before the lead byte: an ending of E2 82 loses both. A last
        // character of several bytes goes even when it is whole.
        std::size_t at = text.size();
        while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) --at;
        if (at > 0 && static_cast<unsigned char>(text[at - 1]) >= 0xC0) text.resize(at - 1);
    }
    // A repair that changes anything means the bytes were not UTF-8.
    if (base::repairUtf8(text) != text) return std::nullopt;
    return text;
}

Snapshot thumbnailPNG(const images::Bitmap& bitmap) {
    std::optional<std::vector<std::uint8_t>> png = images::encodePNG(bitmap);
    if (!png) return std::nullopt;
    return images::EncodedImage{"image/png", std::move(*png), bitmap.width, bitmap.height};
}

// The first page of a PDF, 600 wide.
Snapshot thumbnailPdf(const fs::path& path) {
    std::optional<std::vector<images::PdfPageSize>> sizes = images::pdfPageSizes(path);
    if (!sizes || sizes->empty()) return std::nullopt;
    // At least 1, so a page without width cannot cause a division by zero.
    double width = std::max(1.0, sizes->front().width);
    // The renderer is given the longer side, so that is what gets scaled. A page 612 by 792 gives
    // 792 * 600 / 612, about 776.5, passed as 776; a landscape page's longer side is its width and
    // gives 600.
    double longer = std::max(sizes->front().width, sizes->front().height) * Thumbnails::width / width;
    std::optional<images::Bitmap> page = images::renderPdfPage(path, 1, static_cast<int>(longer + 0.5));
    return page ? thumbnailPNG(*page) : std::nullopt;
}

// Any other file as a picture at most 600 wide; nothing when it is none.
Snapshot thumbnailPicture(const fs::path& path) {
    std::optional<images::Bitmap> picture = images::readPictureFile(path, Thumbnails::width, images::maxSide);
    return picture ? thumbnailPNG(*picture) : std::nullopt;
}

Snapshot thumbnailCached(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > thumbnailCacheBytes || error) return std::nullopt;
    try {
        std::vector<std::uint8_t> bytes = base::readFile(file);
        std::optional<images::ImageHeader> header = images::readImageHeader(bytes);
        // The bytes are handed on labelled as PNG, so another kind of picture under this name is
        // refused.
        if (!header || !images::startsLikePNG(bytes)) return std::nullopt;
        return images::EncodedImage{"image/png", std::move(bytes), header->width, header->height};
    } catch (const base::FileError&) {
        return std::nullopt;
    }
}

}  // namespace

// Without a folder nothing is kept on disk. A folder that cannot be created is no error here:
// reads from it find nothing, and failed writes are passed over in `renderNext`.
std::shared_ptr<Thumbnails> Thumbnails::make(std::optional<fs::path> folder, RendererFactory makeRenderer) {
    if (folder) {
        std::error_code ignored;
        fs::create_directories(*folder, ignored);
    }
    return std::shared_ptr<Thumbnails>(new Thumbnails(std::move(folder), std::move(makeRenderer)));
}

Thumbnails::~Thumbnails() { stopping_.cancel(); }

void Thumbnails::stop() { stopping_.cancel(); }

// One key serves the maps, the queue and the file name. Slashes are replaced so that "a/b" gives
// the single name "a_b" and not a subfolder.
std::string Thumbnails::key(const Published& record) {
    std::string key = record.id;
    std::ranges::replace(key, '/', '_');
    return key;
}

std::optional<fs::path> Thumbnails::file(const std::string& key) const {
    if (!folder_) return std::nullopt;
    return *folder_ / (key + ".png");
}

// Every task carries the stop token, so one cancel reaches them all.
void Thumbnails::spawn(rt::Task<void> task) {
    rt::spawn(MainThread::loop(), std::move(task), stopping_.token());
}

// Answers at once from memory and otherwise returns null, starting a request the first time a key
// is asked for. Null means either not yet or nothing to draw; `hasNothingToDraw` tells the two
// apart.
Thumbnails::Image Thumbnails::image(const Published& record) {
    std::string name = key(record);
    const auto& ready = images.get();
    if (auto found = ready.find(name); found != ready.end()) return found->second;
    if (missing.get().contains(name)) return nullptr;
    // The insertion succeeds once per key until `forget` removes it, so repeated asking while a
    // picture is being made starts no second request.
    if (queued_.insert(name).second && !stopping_.isCancelled()) spawn(request(record));
    return nullptr;
}

bool Thumbnails::hasNothingToDraw(const Published& record) const { return missing.peek().contains(key(record)); }

void Thumbnails::forget(const Published& record) {
    std::string name = key(record);
    images.update([&](auto& map) { map.erase(name); });
    // With the mark left in place, the key would count as asked for and `image` would start no new
    // request.
    queued_.erase(name);
    if (std::optional<fs::path> cache = file(name)) {
        std::error_code ignored;
        fs::remove(*cache, ignored);
    }
}

rt::Task<void> Thumbnails::request(Published record) {
    auto self = shared_from_this();
    std::string name = key(record);
    // Its place is kept from the start, so renders follow the requests whatever order the cache
    // reads end in.
    queue_.push_back(Waiting{name, std::nullopt});
    // Looks the entry up afresh at each use, because the queue may change while the cache is read
    // and an iterator from before would be stale.
    auto waiting = [this, &name] {
        return std::ranges::find_if(queue_, [&](const Waiting& entry) { return entry.name == name && !entry.record; });
    };
    if (std::optional<fs::path> cache = file(name)) {
        fs::path path = *cache;
        // Takes copies, since it runs away from the main thread while this object goes on
        // changing.
        auto reading = [path, record]() -> Snapshot {
            Snapshot cached = thumbnailCached(path);
            if (!cached || thumbnailSourceChanged(record, path)) return std::nullopt;
            return cached;
        };
        Snapshot cached;
        try {
            cached = co_await rt::background(std::move(reading));
        } catch (const std::exception&) {
            // An unreadable cache is drawn afresh, and holds back nothing behind it.
        }
        if (cached) {
            auto shared = std::make_shared<const images::EncodedImage>(std::move(*cached));
            images.update([&](auto& map) { map[name] = shared; });
            // A cached picture needs no render, and an entry left without a record would stop
            // `drain` at the front for good.
            if (auto place = waiting(); place != queue_.end()) queue_.erase(place);
            drain();
            co_return;
        }
    }
    // The record marks the entry as ready to be drawn.
    if (auto place = waiting(); place != queue_.end()) place->record = std::move(record);
    drain();
}

void Thumbnails::drain() {
    // A front entry without a record is still waiting for its cache read and holds back those
    // behind it. With A asked before B, B's miss may come first, yet B starts only once A has been
    // taken from the cache or sent to be drawn.
    if (running_ || queue_.empty() || !queue_.front().record || stopping_.isCancelled()) return;
    // Set before the task is spawned, so another `drain` in the meantime cannot start a second
    // render on the shared page.
    running_ = true;
    Published next = std::move(*queue_.front().record);
    queue_.pop_front();
    spawn(renderNext(std::move(next)));
}

rt::Task<void> Thumbnails::renderNext(Published record) {
    // Declared before `next` and so destroyed after it, which keeps the object alive while that
    // destructor calls `drain`.
    auto self = shared_from_this();
    std::string name = key(record);
    // However the render ends, the next one may start.
    struct Next {
        Thumbnails* thumbnails;
        ~Next() {
            thumbnails->running_ = false;
            thumbnails->drain();
        }
    } next{this};
    rt::Task<Snapshot> rendering = render(record);
    Snapshot picture = co_await std::move(rendering);
    if (!picture) {
        // Remembered so that `image` does not ask again for a source that gave no picture.
        missing.update([&](auto& set) { set.insert(name); });
        co_return;
    }
    auto shared = std::make_shared<const images::EncodedImage>(std::move(*picture));
    // Shown before it is saved: if the write below fails, the picture is still there for this run
    // and only the disk copy is lacking.
    images.update([&](auto& map) { map[name] = shared; });
    if (std::optional<fs::path> cache = file(name)) {
        try {
            base::writeFileAtomically(*cache, shared->bytes);
        } catch (const base::FileError&) {
        }
    }
}

// Made at the first need, so PDFs and pictures that draw without a page never call the factory.
PageSnapshots& Thumbnails::renderer() {
    if (!renderer_) renderer_ = makeRenderer_();
    return *renderer_;
}

// Draws the published page itself when the source gives no drawing, but only for a public record
// whose address `servedAddress` accepts. The record is held by reference, so the caller has to
// keep it until the task ends, as `render` does with its own copy.
rt::Task<Snapshot> Thumbnails::fallback(const Published& record) {
    if (!record.isPublic || !Publisher::servedAddress(record.url.string())) co_return std::nullopt;
    rt::Task<Snapshot> drawing = renderer().url(record.url.string());
    co_return co_await std::move(drawing);
}

rt::Task<Snapshot> Thumbnails::render(Published record) {
    auto self = shared_from_this();
    fs::path source = record.source;
    std::error_code error;
    fs::file_type type = fs::status(source, error).type();
    std::string extension = thumbnailExtension(source);
    bool markdown = extension == "md" || extension == "markdown" || extension == "mdown" || extension == "mkd";
    bool text = extension == "txt" || extension == "json" || extension == "csv" || extension == "log";
    // Stays empty on each path that found nothing to load in the page, which is what leads to the
    // fallback at the end.
    std::optional<rt::Task<Snapshot>> drawing;
    if (type == fs::file_type::directory) {
        // A folder without an index page leaves `drawing` empty.
        if (fs::is_regular_file(source / "index.html", error)) drawing = renderer().file((source / "index.html").string());
    } else if (type != fs::file_type::not_found && type != fs::file_type::none) {
        if (extension == "html" || extension == "htm" || extension == "svg") {
            drawing = renderer().file(source.string());
        } else if (extension == "pdf") {
            auto firstPage = [source] { return thumbnailPdf(source); };
            // Returned even when empty: a PDF that cannot be drawn does not go on to the published
            // address.
            co_return co_await rt::background(std::move(firstPage));
        } else if (markdown || text) {
            auto reading = [source] { return thumbnailText(source); };
            std::optional<std::string> content = co_await rt::background(std::move(reading));
            // Text that is unreadable or not UTF-8 goes to the fallback.
            if (content)
                drawing = renderer().html(markdown ? Markdown::html(*content) : Markdown::plain(*content),
                                          source.parent_path().string());
        } else {
            // Any other extension is tried as a picture, and a file that is none falls through to
            // the published address.
            auto scaling = [source] { return thumbnailPicture(source); };
            Snapshot picture = co_await rt::background(std::move(scaling));
            if (picture) co_return picture;
        }
    }
    if (!drawing) drawing = fallback(record);
    co_return co_await std::move(*drawing);
}

}  // namespace vexo::exhibit
