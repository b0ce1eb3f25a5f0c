#pragma once

// The wash pictures of all windows: finished pictures by look (base colour, wash colour, style)
// and window size, at most one background render per look and size, and the callbacks that make
// every backdrop view draw again when a render lands. A draw is answered at once with the exact
// picture, a substitute of the same look, or nothing. Several looks live side by side (windows in
// light and dark appearances), so views in different looks never undo each other's pictures.
// Owned by the wash model; main thread. Renders run on the thread pool and land on the main loop.

#include "WashRenderer.h"
#include "WashStyle.h"

#include "UI/Geometry.h"
#include "UI/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lacquer {

class WashImages : public std::enable_shared_from_this<WashImages> {
public:
    using Picture = std::shared_ptr<const vexo::ui::NativeImage>;

    // A window size in points and its backing scale factor.
    struct Key {
        std::int64_t width = 0;
        std::int64_t height = 0;
        double scale = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Look {
        Lab base;
        Lab tint;
        WashStyle style;
        friend bool operator==(const Look&, const Look&) = default;
    };

    // The picture for a view of `size` points at `scale`: the exact one when it is ready, else a
    // substitute of the same look (one of the same scale first) while a render of the exact one
    // runs. During a live resize no render starts. Nothing for a size below one point.
    Picture image(vexo::ui::Size size, double scale, bool resizing, const Lab& base, const Lab& tint,
                  const WashStyle& style);

    // Redraw callbacks of the backdrop views, by the view's identity.
    std::map<const void*, std::function<void()>> rendered;

    // Counts for tests and the benchmark.
    std::int64_t rendersStarted() const { return rendersStarted_; }
    std::int64_t generation() const { return generation_; }
    std::size_t pictureCount() const { return images_.size(); }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Entry {
        Look look;
        Key key;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Asked {
        Entry entry;
        std::int64_t generation = 0;
    };

    void start(const Entry& entry);
    void landed(const Entry& entry, Picture picture);

    std::vector<std::pair<Entry, Picture>> images_;
    std::vector<Entry> pending_;
    std::vector<Asked> asked_;
    std::int64_t generation_ = 0;
    std::int64_t rendersStarted_ = 0;
};

// The rendered wash as a picture file to show (PNG, every pixel opaque).
WashImages::Picture washPicture(WashBitmap bitmap);

}  // namespace lacquer
