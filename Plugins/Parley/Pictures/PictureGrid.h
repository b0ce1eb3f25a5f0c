#pragma once

// The pictures of a user message (`PictureGrid`): one picture at a size taken from its own
// dimensions, two or more as rows of two cropped tiles of one height (three pictures: the third
// spans the row). Sizes come from the dimensions the transcript reader measured, so the layout
// never waits for decoding. Main thread.

#include "Transcripts/Entry.h"

#include "UI/Geometry.h"
#include "UI/View.h"

#include <cstddef>
#include <vector>

namespace vexo::parley {

struct PictureGrid {
    std::vector<transcripts::Picture> pictures;
    double width = 300;

    // The one picture's tile: natural size (400 by 300 for an unknown side), halved above 800,
    // never grown, at most the grid's width and 360 high, at least 60 by 40.
    static ui::Size single(const transcripts::Picture& picture, double width);
    // The tile width of two or more pictures, and their common row height from the average ratio,
    // between 70 and 220.
    static double tileWidth(double width) { return (width - 4) / 2; }
    static double rowHeight(const std::vector<transcripts::Picture>& pictures, double width);

    ui::View body() const;
};

}  // namespace vexo::parley
