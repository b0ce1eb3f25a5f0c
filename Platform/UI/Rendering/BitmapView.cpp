// The bitmap view: its picture as one image element, drawn again only when it changes.

#include "UI/BitmapView.h"

#include "UI/ImageData.h"

namespace vexo::ui {

BitmapView::BitmapView() = default;

BitmapView::~BitmapView() = default;

void BitmapView::setImage(std::shared_ptr<const NativeImage> image) {
    // Compares pointers, not pixels: the same image set again costs no redraw, while an equal
    // picture in another object does. Null clears the picture.
    if (image == image_) return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void BitmapView::setPixelated(bool pixelated) {
    if (pixelated == pixelated_) return;
    pixelated_ = pixelated;
    setNeedsDisplay();
}

std::string BitmapView::html(const ColorTraits&) const {
    std::optional<std::string> url = image_ ? imageDataURL(*image_) : std::nullopt;
    // With no image, or one that imageDataURL gives no URL for, an empty element stands in the
    // picture's place.
    if (!url) return "<div class=\"vx-native\"></div>";
    return "<img class=\"vx-native\" alt=\"\" draggable=\"false\" style=\"display:block;width:100%;height:100%;object-fit:fill;" +
           std::string(pixelated_ ? "image-rendering:pixelated;" : "") + "\" src=\"" + *url + "\">";
}

}  // namespace vexo::ui
