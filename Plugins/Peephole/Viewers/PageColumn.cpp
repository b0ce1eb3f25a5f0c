// The column of pages as one element with each drawn page placed in it, each page on a shadow so
// the gap between two pages shows whatever the colour behind them.

#include "Viewers/PageColumn.h"

#include "UI/Html.h"
#include "UI/ImageData.h"

#include <optional>
#include <string>
#include <utility>

namespace vexo::peephole {

void PageColumn::setPages(std::vector<Page> pages) {
    pages_ = std::move(pages);
    setNeedsDisplay();
}

void PageColumn::setFrameOfPage(std::size_t index, ui::Rect frame) {
    if (index < pages_.size()) pages_[index].frame = frame;
}

void PageColumn::setPicture(std::size_t index, std::shared_ptr<const ui::NativeImage> picture, bool display) {
    if (index >= pages_.size()) return;
    pages_[index].picture = std::move(picture);
    if (display) setNeedsDisplay();
}

std::string PageColumn::html(const ui::ColorTraits&) const {
    std::string html = "<div class=\"vx-native\" style=\"position:relative\">";
    for (const Page& page : pages_) {
        const std::string place = "position:absolute;left:" + ui::cssNumber(page.frame.origin.x) +
                                  "px;top:" + ui::cssNumber(page.frame.origin.y) +
                                  "px;width:" + ui::cssNumber(page.frame.size.width) +
                                  "px;height:" + ui::cssNumber(page.frame.size.height) +
                                  "px;background:#fff;box-shadow:0 1px 4px rgba(0,0,0,.35);";
        std::optional<std::string> url = page.picture ? ui::imageDataURL(*page.picture) : std::nullopt;
        if (url)
            html += "<img alt=\"\" draggable=\"false\" style=\"" + place + "display:block\" src=\"" + *url + "\">";
        else
            html += "<div style=\"" + place + "\"></div>";
    }
    return html + "</div>";
}

}  // namespace vexo::peephole
