#pragma once

// A segmented control: a row of segments in one rounded track, one of them chosen, like a picker
// of a few options. Its label is hidden; assistive technologies see a radio group named by it,
// each segment a radio button checked while chosen. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <string>
#include <vector>

namespace vexo::ui {

struct Segment {
    std::string tag;    // what the selection holds
    std::string title;  // what the segment shows
};

// Clicking a segment writes its tag; a selection that names no segment shows none chosen. The
// control size sets the height (mini 16, small 20, regular 24 points) and the font.
struct SegmentedControl {
    std::string label;
    std::vector<Segment> segments;
    Binding<std::string> selection;
    ControlSize size = ControlSize::regular;

    SegmentedControl(std::string label, std::vector<Segment> segments, Binding<std::string> selection,
                     ControlSize size = ControlSize::regular)
        : label(std::move(label)), segments(std::move(segments)), selection(std::move(selection)), size(size) {}
    View body() const;
};

}  // namespace vexo::ui
