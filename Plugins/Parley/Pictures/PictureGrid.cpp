// The grid of a message's pictures: the sizes of one tile or of rows of two.

#include "Pictures/PictureGrid.h"

#include "Pictures/PictureTile.h"

#include "UI/Views.h"

#include <algorithm>
#include <cmath>

namespace vexo::parley {

using namespace ui;

// The floors come last, so a very narrow picture loses its proportions: 20 by 2000 is halved to 10
// by 1000, scaled to 4 by 360 and then widened to 60 by 360. A 1600 by 1200 picture in a width of
// 300 becomes 800 by 600, then 300 by 225.
Size PictureGrid::single(const transcripts::Picture& picture, double width) {
    double w = picture.width >= 1 ? picture.width : 400;
    double h = picture.height >= 1 ? picture.height : 300;
    if (picture.width > 800 || picture.height > 800) {
        w /= 2;
        h /= 2;
    }
    const double scale = std::min({1.0, width / w, 360 / h});
    return {std::max(std::round(w * scale), 60.0), std::max(std::round(h * scale), 40.0)};
}

double PictureGrid::rowHeight(const std::vector<transcripts::Picture>& pictures, double width) {
    double sum = 0;
    for (const transcripts::Picture& picture : pictures)
        sum += picture.width < 1 || picture.height < 1 ? 0.75 : static_cast<double>(picture.height) / picture.width;
    // With no pictures the ratio is 0 and nothing is divided by zero; the clamp then gives 70. For
    // a width of 300 the tile is 148 wide, so ratios of 0.75 and 1.5 average 1.125 and give a row
    // 167 high.
    const double ratio = pictures.empty() ? 0 : sum / static_cast<double>(pictures.size());
    return std::clamp(std::round(tileWidth(width) * ratio), 70.0, 220.0);
}

View PictureGrid::body() const {
    if (pictures.size() == 1) {
        const Size size = single(pictures[0], width);
        return View(PictureTile{.picture = pictures[0], .fill = false}).frame({.width = size.width, .height = size.height});
    }
    const double tile = tileWidth(width);
    const double row = rowHeight(pictures, width);
    auto cell = [&](std::size_t index, double cellWidth) {
        return View(PictureTile{.picture = pictures[index], .fill = true})
            .frame({.width = cellWidth, .height = row})
            .id(static_cast<std::int64_t>(index));
    };
    std::vector<View> rows;
    for (std::size_t start = 0; start < pictures.size(); start += 2) {
        std::vector<View> cells;
        // The wide third tile keeps the common row height, so its picture is cropped more than the
        // two above it.
        if (pictures.size() == 3 && start == 2) {
            cells.push_back(cell(2, width));
        } else {
            cells.push_back(cell(start, tile));
            // An odd last picture, such as the fifth of five, gets a clear tile beside it, so it
            // stays in the left column instead of being centred.
            cells.push_back(start + 1 < pictures.size() ? cell(start + 1, tile)
                                                        : View(Rectangle().fill(Color::clear())).frame({.width = tile, .height = row}));
        }
        rows.push_back(HStack({.alignment = VAlign::center, .spacing = 4}, std::move(cells)).id(static_cast<std::int64_t>(start)));
    }
    return VStack({.alignment = HAlign::center, .spacing = 4}, std::move(rows)).frame({.width = width});
}

}  // namespace vexo::parley
