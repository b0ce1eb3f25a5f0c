// The picture viewer: reading the file safely on the pool, sizing it at its own pixels, fitting,
// the note for a picture too large, and its zoom and place in the tab's view state.

#include "Viewers/ImageViewer.h"

#include "Viewers/ImageViews.h"

#include "Kit/PluginScope.h"
#include "Kit/PluginView.h"
#include "Kit/TabContext.h"

#include "Images/Bitmap.h"
#include "Images/PictureFile.h"
#include "Runtime/Background.h"
#include "UI/Color.h"
#include "UI/Views.h"

#include <algorithm>
#include <utility>

namespace vexo::peephole {

// What a read of the file gave: the picture as PNG bytes, or the size of one too large to show, or
// neither for a file that does not read.
struct ImageViewer::Reading {
    std::shared_ptr<const ui::NativeImage> picture;
    std::optional<images::PixelSize> refused;
};

namespace {

// The picture file: only a regular file within the reader's limits, measured before it is
// decoded, upright. Blocking: runs on the pool.
ImageViewer::Reading readPicture(const URL& url) {
    const images::PictureReading reading = images::readPictureFileTelling(
        url.filePath(), images::maxSide, images::maxSide, {.pixels = ImageViewer::pixelLimit});
    if (reading.refused) return {nullptr, reading.refused};
    const std::optional<images::Bitmap>& bitmap = reading.bitmap;
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return {};
    std::optional<std::vector<std::uint8_t>> png = images::encodePNG(*bitmap);
    if (!png) return {};
    return {std::make_shared<const ui::NativeImage>(ui::NativeImage{"image/png", std::move(*png), bitmap->width, bitmap->height}),
            std::nullopt};
}

rt::Task<void> readPictureFile(std::weak_ptr<ImageViewer> viewer, URL url,
                               std::function<void(std::weak_ptr<ImageViewer>, ImageViewer::Reading)> done) {
    auto reading = [url] { return readPicture(url); };
    ImageViewer::Reading read = co_await rt::background(std::move(reading));
    done(std::move(viewer), std::move(read));
}

std::string tooLargeNote(images::PixelSize size) {
    return "This picture is too large to show: " + std::to_string(size.width) + " \u00d7 " + std::to_string(size.height) +
           " pixels, where a preview shows at most 4096 \u00d7 4096.";
}

std::shared_ptr<ui::NativeView> noteLabel(const std::string& text) {
    return PluginView([text] { return ui::Text(text).foreground(ui::Color::system(ui::SystemColor::secondaryLabel)); })
        .makeNSView(PluginView::Sizing::fit);
}

}  // namespace

base::Json toJSON(const ImageViewer::ImageView& view) {
    return JSONObjectWriter().field("origin", view.origin).field("zoom", view.zoom).finish();
}

void fromJSON(const base::Json& json, ImageViewer::ImageView& out) {
    out.origin = decodeField<ScrollOffset>(json, "origin");
    out.zoom = decodeField<double>(json, "zoom");
}

std::shared_ptr<ImageViewer> ImageViewer::make(const std::shared_ptr<TabContext>& tab, const PreviewState& state) {
    std::shared_ptr<ImageViewer> viewer(new ImageViewer(tab, state.url));
    viewer->start();
    return viewer;
}

ImageViewer::ImageViewer(std::shared_ptr<TabContext> tab, URL url)
    : tab_(std::move(tab)),
      scroll_(std::make_shared<CenteringScrollView>()),
      imageView_(std::make_shared<SteppingImageView>()),
      url_(std::move(url)) {}

ImageViewer::~ImageViewer() = default;

void ImageViewer::start() {
    scroll_->allowsMagnification = true;
    scroll_->minMagnification = 0.05;
    scroll_->maxMagnification = 16;
    scroll_->setDocumentView(imageView_);
    load();

    std::weak_ptr<ImageViewer> weak = weak_from_this();
    scroll_->onFirstLayout = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->restored_) self->apply(*std::exchange(self->restored_, std::nullopt));
        else self->fit();
    };
    tab_->restorable<ImageView>(
        "view",
        [weak]() -> std::optional<ImageView> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            return ImageView{self->scroll_->magnification(), ScrollOffset::from(self->scroll_->contentView()->boundsOrigin())};
        },
        [weak](ImageView view) {
            auto self = weak.lock();
            if (!self) return;
            if (self->scroll_->didFirstLayout()) self->apply(view);
            else self->restored_ = view;
        });

    const std::shared_ptr<ui::NativeClipView>& clip = scroll_->contentView();
    clip->postsBoundsChangedNotifications = true;
    std::weak_ptr<TabContext> tab = tab_;
    rt::Off off = clip->onBoundsChange([weak, tab] {
        auto self = weak.lock();
        auto context = tab.lock();
        if (self && context && self->scroll_->didFirstLayout()) context->viewStateDidChange();
    });
    tab_->scope()->onDispose(std::move(off));
}

std::shared_ptr<ui::NativeView> ImageViewer::view() const { return scroll_; }

void ImageViewer::load() {
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    auto done = [](std::weak_ptr<ImageViewer> weak, Reading reading) {
        if (auto self = weak.lock()) self->loaded(std::move(reading));
    };
    tab_->scope()->task([viewer = weak_from_this(), url = url_, done] { return readPictureFile(viewer, url, done); });
}

void ImageViewer::loaded(Reading reading) {
    reading_ = false;
    ++reads_;
    if (std::exchange(readAgain_, false)) return load();  // the file or the entry changed meanwhile
    if (reading.refused) {
        imageView_->setImage(nullptr);
        imageView_->setFrame({});
        setNote(tooLargeNote(*reading.refused));
    } else if (std::shared_ptr<const ui::NativeImage> picture = std::move(reading.picture)) {
        setNote(std::nullopt);
        // A point here is the browser's pixel, which the browser itself maps onto the screen's
        // device pixels: dividing by the device pixel ratio again would halve the picture on a
        // high-density screen, and on every screen before the page has told its ratio.
        imageView_->setFrame({{0, 0}, {static_cast<double>(picture->width), static_cast<double>(picture->height)}});
        imageView_->setImage(std::move(picture));
    }
    if (std::exchange(fitWhenRead_, false)) fit();
}

void ImageViewer::setNote(std::optional<std::string> note) {
    if (note == note_) return;
    note_ = std::move(note);
    scroll_->setNote(note_ ? noteLabel(*note_) : nullptr);
}

void ImageViewer::fit() {
    const ui::Size image = imageView_->frame().size;
    const ui::Size visible = scroll_->frame().size;
    if (!(image.width > 0) || !(image.height > 0)) return;
    scroll_->setMagnification(std::min({visible.width / image.width, visible.height / image.height, 1.0}));
}

void ImageViewer::show(const URL& url) {
    url_ = url;
    fitWhenRead_ = true;
    load();
}

void ImageViewer::setOnStep(std::function<void(int)> onStep) { imageView_->onStep = std::move(onStep); }

void ImageViewer::apply(const ImageView& view) {
    scroll_->setMagnification(view.zoom);
    const std::shared_ptr<ui::NativeClipView>& clip = scroll_->contentView();
    clip->scroll(view.origin.point());
    scroll_->reflectScrolledClipView(*clip);
}

}  // namespace vexo::peephole
