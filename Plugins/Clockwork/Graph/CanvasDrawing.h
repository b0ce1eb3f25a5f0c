#pragma once

// What the canvas draws rather than lays out: the dot grid under everything, in view points, and
// the wires between steps (with the wire being dragged), in graph points. Each is one drawing
// surface. The grid marks the graph points whose coordinates are multiples of 24, dots 2 points
// across at every zoom, none when they would lie 6 points or less apart. The wires' surface covers
// the wires' own extent, wherever the steps lie. Main thread.

#include "Graph/Graph.h"

#include "Kit/Appearance.h"
#include "UI/Drawing.h"
#include "UI/View.h"

namespace vexo::clockwork {

// The curve of a wire from an output socket at `a` to an input socket at `b`: it leaves and
// enters horizontally, its control points max(|b.x − a.x| × 0.5, 40) out from each end.
ui::Path wireCurve(ui::Point a, ui::Point b);

// The grid over the whole canvas, in the colour given.
ui::View Dots(ui::Size pan, double zoom, ui::Color color);

// The wires of the graph's automation in its order of wires, then the wire being dragged; placed
// in graph points, to lie in the layer the graph's pan and zoom move. Takes no hits.
ui::View Wires(const Graph& graph, const Appearance& appearance);

}  // namespace vexo::clockwork
