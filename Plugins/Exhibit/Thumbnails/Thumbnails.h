#pragma once

// Pictures of published artifacts for the gallery: kept in memory for the activation and as one PNG
// file per artifact in the plug-in's "thumbnails" folder. A picture is asked for without blocking;
// the first ask of an artifact schedules it, which takes the cached file unless the source changed
// since, else renders it (one at a time, in the order asked): a web page or folder with an index
// page, Markdown or text as a small page, a PDF's first page, any other file as an image 600 wide;
// a public artifact whose source is gone is drawn from its published page. An artifact that gives
// nothing is not tried again in the activation. Main thread; files are read and PDFs drawn off it.

#include "Published.h"
#include "Thumbnails/PageRenderer.h"

#include "Images/EncodedImage.h"
#include "Runtime/Cancellation.h"
#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vexo::exhibit {

class Thumbnails : public std::enable_shared_from_this<Thumbnails> {
public:
    static constexpr int width = 600;
    using Image = std::shared_ptr<const images::EncodedImage>;
    using RendererFactory = std::function<std::shared_ptr<PageSnapshots>()>;

    // Pictures kept in `folder` (made when missing), or in memory only without one. The web
    // renderer is made on the first web snapshot.
    static std::shared_ptr<Thumbnails> make(std::optional<std::filesystem::path> folder,
                                            RendererFactory makeRenderer = [] { return PageRenderer::make(); });
    ~Thumbnails();

    rt::Observable<std::map<std::string, Image>> images;
    rt::Observable<std::set<std::string>> missing;

    // The picture, or nothing while it is made (or when there is none); never blocks.
    Image image(const Published& record);
    // Drops the picture from memory and disk; the artifact may be asked for again.
    void forget(const Published& record);
    bool hasNothingToDraw(const Published& record) const;
    // Ends the work under way; nothing more is made.
    void stop();

    // The record's id with every "/" as "_".
    static std::string key(const Published& record);
    std::optional<std::filesystem::path> file(const std::string& key) const;

private:
    Thumbnails(std::optional<std::filesystem::path> folder, RendererFactory makeRenderer)
        : folder_(std::move(folder)), makeRenderer_(std::move(makeRenderer)) {}
    void spawn(rt::Task<void> task);
    rt::Task<void> request(Published record);
    void drain();
    rt::Task<void> renderNext(Published record);
    rt::Task<Snapshot> render(Published record);
    rt::Task<Snapshot> fallback(const Published& record);
    PageSnapshots& renderer();

    std::optional<std::filesystem::path> folder_;
    RendererFactory makeRenderer_;
    std::shared_ptr<PageSnapshots> renderer_;
    // Requests in the order made; a request whose cached picture is still being read has no
    // record yet, and holds back the ones behind it.
    struct Waiting {
        std::string name;
        std::optional<Published> record;
    };
    std::deque<Waiting> queue_;
    std::set<std::string> queued_;
    bool running_ = false;
    rt::CancellationSource stopping_;
};

}  // namespace vexo::exhibit
