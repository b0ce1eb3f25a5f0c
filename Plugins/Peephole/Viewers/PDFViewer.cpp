// The PDF viewer: the document read and its pages drawn in the background, the column of pages,
// the page shown, and that page in the tab's view state.

#include "Viewers/PDFViewer.h"

#include "Viewers/PageColumn.h"
#include "Viewers/ScreenScale.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

#include "Base/Process.h"
#include "Images/Bitmap.h"
#include "Runtime/Background.h"
#include "Runtime/Task.h"
#include "UI/NativeScrollView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>

namespace vexo::peephole {

namespace fs = std::filesystem;

namespace {

// Points between the pages and around them.
constexpr double kMargin = 8;
// The longest side a page is drawn at, in pixels.
constexpr int kLongestSide = 4096;

// Tells of every layout, so the pages follow the view's width. It scrolls as a magnifying scroll
// view held at magnification 1, whose document the front places at its own size.
class PageScrollView final : public ui::NativeScrollView {
public:
    PageScrollView() {
        allowsMagnification = true;
        minMagnification = 1;
        maxMagnification = 1;
    }
    std::function<void()> onLayout;

protected:
    void layout() override {
        NativeScrollView::layout();
        if (onLayout) onLayout();
    }
};

std::shared_ptr<const ui::NativeImage> drawPage(const fs::path& file, int page, int longerSide,
                                                const images::PdfTools& tools,
                                                const std::shared_ptr<base::ProcessCancel>& runs) {
    std::optional<images::Bitmap> bitmap = images::renderPdfPage(file, page, longerSide, tools, runs);
    if (!bitmap) return nullptr;
    std::optional<std::vector<std::uint8_t>> png = images::encodePNG(*bitmap);
    if (!png) return nullptr;
    return std::make_shared<const ui::NativeImage>(ui::NativeImage{"image/png", std::move(*png), bitmap->width, bitmap->height});
}

}  // namespace

struct PDFViewerTasks {
    // Reads the page sizes, shows the column (or no document), then draws the pages from the one
    // shown onwards and then those before it. Holds the viewer only between waits.
    static rt::Task<void> open(std::weak_ptr<PDFViewer> weak, fs::path file, images::PdfTools tools,
                               std::shared_ptr<base::ProcessCancel> runs, std::optional<int> keep) {
        // Named before they are awaited: temporaries in an awaited expression are not safe here.
        auto reading = [file, tools, runs] { return images::pdfPageSizes(file, tools, runs); };
        std::optional<std::vector<images::PdfPageSize>> sizes = co_await rt::background(std::move(reading));
        std::vector<int> order;
        {
            auto self = weak.lock();
            if (!self) co_return;
            if (!sizes || sizes->empty()) {
                self->unreadable(keep);
                co_return;
            }
            self->opened(*sizes, keep);
            const int count = static_cast<int>(sizes->size());
            const int first = std::clamp(self->pageIndex().value_or(0), 0, count - 1);
            for (int index = first; index < count; ++index) order.push_back(index);
            for (int index = 0; index < first; ++index) order.push_back(index);
        }
        const double scale = screenScale();
        int drawn = 0;
        for (int index : order) {
            const images::PdfPageSize size = (*sizes)[static_cast<std::size_t>(index)];
            const int longer = std::clamp(static_cast<int>(std::lround(std::max(size.width, size.height) * scale)), 16,
                                          kLongestSide);
            auto drawing = [file, tools, runs, index, longer] { return drawPage(file, index + 1, longer, tools, runs); };
            std::shared_ptr<const ui::NativeImage> picture = co_await rt::background(std::move(drawing));
            auto self = weak.lock();
            if (!self) co_return;
            // Every page redraws the whole column, so after the first few pages it redraws in batches.
            ++drawn;
            const bool display = drawn <= 3 || drawn % 8 == 0 || drawn == static_cast<int>(order.size());
            self->column_->setPicture(static_cast<std::size_t>(index), std::move(picture), display);
        }
    }
};

std::shared_ptr<PDFViewer> PDFViewer::make(const std::shared_ptr<TabContext>& tab, const PreviewState& state,
                                           images::PdfTools tools) {
    std::shared_ptr<PDFViewer> viewer(new PDFViewer(tab, state.url, std::move(tools)));
    viewer->start();
    return viewer;
}

PDFViewer::PDFViewer(std::shared_ptr<TabContext> tab, URL url, images::PdfTools tools)
    : tab_(std::move(tab)),
      scroll_(std::make_shared<PageScrollView>()),
      column_(std::make_shared<PageColumn>()),
      url_(std::move(url)),
      tools_(std::move(tools)) {}

PDFViewer::~PDFViewer() { stopLoading(); }

void PDFViewer::start() {
    scroll_->setDocumentView(column_);
    std::weak_ptr<PDFViewer> weak = weak_from_this();
    static_cast<PageScrollView&>(*scroll_).onLayout = [weak] {
        if (auto self = weak.lock()) self->layoutPages();
    };
    tab_->restorable<int>(
        "page", [weak]() -> std::optional<int> {
            auto self = weak.lock();
            return self ? self->pageIndex() : std::nullopt;
        },
        [weak](int index) {
            auto self = weak.lock();
            if (!self) return;
            if (!self->hasDocument()) {
                self->pending_ = index;
                return;
            }
            MainThread::loop().post([weak, index] {
                if (auto viewer = weak.lock()) viewer->goTo(index);
            });
        });

    const std::shared_ptr<ui::NativeClipView>& clip = scroll_->contentView();
    clip->postsBoundsChangedNotifications = true;
    rt::Off off = clip->onBoundsChange([weak] {
        if (auto self = weak.lock()) self->pageMayHaveChanged();
    });
    tab_->scope()->onDispose(std::move(off));
    tab_->scope()->onDispose([weak] {
        if (auto self = weak.lock()) self->stopLoading();
    });
    load(std::nullopt);
}

std::shared_ptr<ui::NativeView> PDFViewer::view() const { return scroll_; }

void PDFViewer::reload() { load(pageIndex()); }

void PDFViewer::load(std::optional<int> keep) {
    stopLoading();
    loading_ = rt::CancellationSource();
    runs_ = std::make_shared<base::ProcessCancel>();
    reading_ = true;
    rt::CancellationToken token = loading_.token();
    // Only the reading now under way ends it; one cancelled by a reload ends later.
    rt::spawn(MainThread::loop(), PDFViewerTasks::open(weak_from_this(), url_.filePath(), tools_, runs_, keep), token,
              [weak = weak_from_this(), token](std::exception_ptr) {
                  auto self = weak.lock();
                  if (self && !token.isCancelled()) self->reading_ = false;
              });
}

void PDFViewer::stopLoading() {
    loading_.cancel();
    if (runs_) runs_->cancel();
}

void PDFViewer::opened(std::vector<images::PdfPageSize> sizes, std::optional<int> keep) {
    sizes_ = std::move(sizes);
    column_->setPages(std::vector<PageColumn::Page>(sizes_.size()));
    laidOutWidth_ = -1;
    layoutPages();
    // A page the user had, or one restored before the document was read; one it lacks is ignored.
    std::optional<int> target = keep ? keep : pending_;
    pending_.reset();
    if (target) goTo(*target);
    lastPage_ = pageIndex();
}

void PDFViewer::unreadable(std::optional<int> keep) {
    // The pages of what the file held before are gone from it; the page the user had waits for the
    // document to read again.
    if (keep) pending_ = keep;
    sizes_.clear();
    tops_.clear();
    lastPage_ = std::nullopt;
    laidOutWidth_ = -1;
    column_->setPages({});
    column_->setFrame({});
    scroll_->contentView()->setNeedsDisplay();
}

void PDFViewer::layoutPages() {
    const double width = scroll_->frame().size.width;
    if (sizes_.empty() || width == laidOutWidth_) return;
    laidOutWidth_ = width;
    const double pageWidth = std::max(1.0, width - 2 * kMargin);
    tops_.clear();
    double y = kMargin;
    for (std::size_t index = 0; index < sizes_.size(); ++index) {
        const images::PdfPageSize size = sizes_[index];
        const double height = size.width > 0 ? pageWidth * size.height / size.width : pageWidth;
        tops_.push_back(y);
        column_->setFrameOfPage(index, {{kMargin, y}, {pageWidth, height}});
        y += height + kMargin;
    }
    column_->setFrame({{0, 0}, {std::max(1.0, width), y}});
    // The clip draws the document's size and place, then the column its pages.
    scroll_->contentView()->setNeedsDisplay();
    column_->setNeedsDisplay();
}

std::optional<int> PDFViewer::pageIndex() const {
    if (tops_.empty()) return std::nullopt;
    // The last page whose top has reached the top of the view.
    const double top = scroll_->contentView()->boundsOrigin().y + kMargin;
    auto after = std::upper_bound(tops_.begin(), tops_.end(), top + 0.5);
    return std::max(0, static_cast<int>(after - tops_.begin()) - 1);
}

void PDFViewer::goTo(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tops_.size()) return;
    const std::shared_ptr<ui::NativeClipView>& clip = scroll_->contentView();
    clip->scroll({0, tops_[static_cast<std::size_t>(index)] - kMargin});
    scroll_->reflectScrolledClipView(*clip);
}

void PDFViewer::pageMayHaveChanged() {
    std::optional<int> now = pageIndex();
    if (now == lastPage_) return;
    lastPage_ = now;
    tab_->viewStateDidChange();
}

}  // namespace vexo::peephole
