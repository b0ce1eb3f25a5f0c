// The picture viewer: reading the file safely, sizing it to the screen's pixels, fitting, and its
// zoom and place in the tab's view state.

#include "Viewers/ImageViewer.h"

#include "Viewers/ImageViews.h"
#include "Viewers/ScreenScale.h"

#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

#include "Images/Bitmap.h"
#include "Images/PictureFile.h"

#include <algorithm>
#include <utility>

namespace vexo::peephole {

namespace {

// The picture file as PNG bytes: only a regular file within the reader's limits, upright.
std::shared_ptr<const ui::NativeImage> readPicture(const URL& url) {
    std::optional<images::Bitmap> bitmap = images::readPictureFile(url.filePath(), images::maxSide, images::maxSide);
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return nullptr;
    std::optional<std::vector<std::uint8_t>> png = images::encodePNG(*bitmap);
    if (!png) return nullptr;
    return std::make_shared<const ui::NativeImage>(ui::NativeImage{"image/png", std::move(*png), bitmap->width, bitmap->height});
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
    std::shared_ptr<const ui::NativeImage> picture = readPicture(url_);
    if (!picture) return;
    const double scale = screenScale();
    imageView_->setFrame({{0, 0}, {picture->width / scale, picture->height / scale}});
    imageView_->setImage(std::move(picture));
}

void ImageViewer::fit() {
    const ui::Size image = imageView_->frame().size;
    const ui::Size visible = scroll_->frame().size;
    if (!(image.width > 0) || !(image.height > 0)) return;
    scroll_->setMagnification(std::min({visible.width / image.width, visible.height / image.height, 1.0}));
}

void ImageViewer::show(const URL& url) {
    url_ = url;
    load();
    fit();
}

void ImageViewer::setOnStep(std::function<void(int)> onStep) { imageView_->onStep = std::move(onStep); }

void ImageViewer::apply(const ImageView& view) {
    scroll_->setMagnification(view.zoom);
    const std::shared_ptr<ui::NativeClipView>& clip = scroll_->contentView();
    clip->scroll(view.origin.point());
    scroll_->reflectScrolledClipView(*clip);
}

}  // namespace vexo::peephole
