#pragma once

// What the canvas shows and the pointer gestures it answers, in five layers from the bottom: the
// dot grid (which takes the background's clicks, double clicks and the rubber band), the wires and
// step cards in one layer moved by the graph's pan and zoom, the rubber band, the hint on an empty
// canvas, and the step library where it is open. Its coordinate space is named "canvas"; both its
// drags measure there. The bookkeeping of a move under way is its own. Main thread.

#include "Graph/Graph.h"

#include "Kit/Appearance.h"
#include "UI/Gestures.h"
#include "UI/State.h"
#include "UI/View.h"

#include <map>
#include <memory>
#include <optional>

namespace vexo::clockwork {

struct CanvasContent {
    // Steps being dragged: where each selected step was and the automation when the drag began.
    struct Moving {
        std::map<UUID, Node::Point> start;
        Automation before;
    };

    static constexpr const char* space = "canvas";
    static constexpr double libraryHeight = 340;
    static constexpr double libraryMargin = 8;

    std::shared_ptr<Graph> graph;
    Appearance appearance;
    // Kept in a box the gestures share, so a drag's bookkeeping never redraws the canvas.
    ui::State<std::shared_ptr<std::optional<Moving>>> moving{std::make_shared<std::optional<Moving>>()};

    // The drag that moves `step` (and the other selected steps), for its card's header.
    ui::DragGesture move(const Node& step) const;
    // Where the step library's 340-point frame goes for a placement shown at `screen` in a canvas of
    // `viewport`, and whether it hangs above the point.
    static ui::Point libraryOrigin(ui::Point screen, ui::Size viewport, bool& flipped);

    ui::View body() const;

private:
    ui::View background() const;
    ui::View library(const Graph::Placement& placement) const;
};

}  // namespace vexo::clockwork
