// Pictures drawn from encoded PNG bytes, as data URLs in the host's pages.

#include "UI/PictureView.h"

#include "UI/Views.h"

#include "Base/Base64.h"

namespace vexo::ui {

// Shows a picture as an img element whose source is its PNG bytes in base64. Picture() creates the
// native view and hands it the shared picture and mode, and html() turns those into markup.
PictureView::PictureView() = default;
PictureView::~PictureView() = default;

std::string PictureView::html(const ColorTraits&) const {
    // Without bytes an empty div with the same classes stands in.
    if (!picture || picture->png.empty()) return "<div class=\"vx-native vx-picture\"></div>";
    std::string style = "display:block;width:100%;";
    // In fit mode the height follows the picture's ratio: 400 by 200 shown 300 wide is 150 tall.
    // Otherwise the image covers its box and is cropped.
    if (mode == PictureMode::fit)
        style += "height:auto;aspect-ratio:" + std::to_string(picture->width) + "/" + std::to_string(picture->height) +
                 ";object-fit:contain;";
    else
        style += "height:100%;object-fit:cover;";
    return "<img class=\"vx-native vx-picture\" alt=\"\" style=\"" + style + "\" src=\"data:image/png;base64," +
           base::base64Encode(picture->png) + "\">";
}

View Picture(std::shared_ptr<const EncodedPicture> picture, PictureMode mode) {
    return Native<PictureView>([](const EnvironmentValues&) { return std::make_shared<PictureView>(); },
                               [picture = std::move(picture), mode](PictureView& view, const EnvironmentValues&) {
                                   // Compares pointers, not bytes, so an equal picture in a new
                                   // object still redraws.
                                   if (view.picture != picture || view.mode != mode) {
                                       view.picture = picture;
                                       view.mode = mode;
                                       view.setNeedsDisplay();
                                   }
                               })
        .accessibility({.role = Role::image});
}

}  // namespace vexo::ui
