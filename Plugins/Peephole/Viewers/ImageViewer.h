#pragma once

// Shows one picture file at its own size, one picture pixel per point, shrunk to fit when it first
// appears, centred when smaller than the view, zoomable between 0.05 and 16, and stepping through
// a gallery with the arrow keys when given `onStep`. Its zoom and place are kept across reloads
// and restored with the tab (view-state part "view"). The file is measured and decoded on the
// thread pool, one read at a time; a picture beyond what the view shows is refused with a note in
// its place. Main thread; callbacks hold it weakly.

#include "Viewers/Viewer.h"

#include "Kit/Coding.h"
#include "Kit/PreviewState.h"
#include "Kit/Restoration.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo {
class TabContext;
}

namespace vexo::peephole {

class CenteringScrollView;
class SteppingImageView;

class ImageViewer final : public Viewer, public std::enable_shared_from_this<ImageViewer> {
public:
    // The zoom and place kept in the tab's view state: {"origin":{"x","y"},"zoom"}.
    struct ImageView {
        double zoom = 1;
        ScrollOffset origin;
        friend bool operator==(const ImageView&, const ImageView&) = default;
    };

    static std::shared_ptr<ImageViewer> make(const std::shared_ptr<TabContext>& tab, const PreviewState& state);
    ~ImageViewer() override;

    std::shared_ptr<ui::NativeView> view() const override;
    // What one read of the file gave.
    struct Reading;

    // The most pixels a preview decodes and shows, as stored.
    static constexpr std::int64_t pixelLimit = 4096LL * 4096LL;

    // Reads the file again; a file that no longer reads leaves the picture shown.
    void reload() override { load(); }
    // Shrinks the picture to the visible area (never enlarges it).
    void fit();
    // Shows another picture file, fitted once read.
    void show(const URL& url);

    // The note shown in place of a picture too large to show.
    const std::optional<std::string>& note() const { return note_; }
    // How many reads of the file have ended: what a test waits on.
    std::size_t readsForTesting() const { return reads_; }

    const URL& url() const { return url_; }
    const std::shared_ptr<CenteringScrollView>& scroll() const { return scroll_; }
    // The view that takes the keyboard focus.
    const std::shared_ptr<SteppingImageView>& keyView() const { return imageView_; }
    void setOnStep(std::function<void(int)> onStep);

private:
    ImageViewer(std::shared_ptr<TabContext> tab, URL url);
    void start();
    void load();
    void loaded(Reading reading);
    void setNote(std::optional<std::string> note);
    void apply(const ImageView& view);

    std::shared_ptr<TabContext> tab_;
    std::shared_ptr<CenteringScrollView> scroll_;
    std::shared_ptr<SteppingImageView> imageView_;
    URL url_;
    std::optional<ImageView> restored_;
    std::optional<std::string> note_;
    // A read is running; another is to follow it; the picture is to be fitted once read.
    bool reading_ = false;
    bool readAgain_ = false;
    bool fitWhenRead_ = false;
    std::size_t reads_ = 0;
};

base::Json toJSON(const ImageViewer::ImageView& view);
void fromJSON(const base::Json& json, ImageViewer::ImageView& out);

}  // namespace vexo::peephole
