// Pictures drawn by the front from their encoded bytes.

#include "UI/ImageView.h"

#include "UI/Html.h"
#include "UI/Views.h"

#include "Base/Base64.h"

namespace vexo::ui {

// Draws a picture as an img element with its bytes inlined as base64, while Image() wraps the view
// in a Native element and copies a changed picture or mode into it.
ImageView::ImageView() = default;

ImageView::~ImageView() = default;

std::optional<Size> ImageView::intrinsicContentSize() const { return picture.size; }

std::string ImageView::html(const ColorTraits&) const {
    if (!picture.bytes) return "<div class=\"vx-native vx-image\"></div>";
    // Fill becomes cover, which crops to the frame; otherwise contain shows the whole picture. The
    // media type is escaped because it lands inside a quoted attribute.
    return "<img class=\"vx-native vx-image\" alt=\"\" style=\"width:100%;height:100%;object-fit:" +
           std::string(mode == ContentMode::fill ? "cover" : "contain") + "\" src=\"data:" + escapeHTML(picture.mediaType) +
           ";base64," + base::base64Encode(*picture.bytes) + "\">";
}

View Image(PictureData picture, ContentMode mode) {
    return Native<ImageView>([](const EnvironmentValues&) { return std::make_shared<ImageView>(); },
                             [picture, mode](ImageView& view, const EnvironmentValues&) {
                                 // Equal input returns before setNeedsDisplay, so a repeated
                                 // update with the same picture fires no display observers.
                                 if (view.picture == picture && view.mode == mode) return;
                                 view.picture = picture;
                                 view.mode = mode;
                                 view.setNeedsDisplay();
                             });
}

}  // namespace vexo::ui
