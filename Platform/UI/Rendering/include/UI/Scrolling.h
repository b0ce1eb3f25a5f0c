#pragma once

// Scroll views: content moved under a viewport along one or both axes. The viewport is the scroll
// view's own size (its frame), the content size the content's ideal size; the content offset stays
// between zero and the content size less the viewport. A scroll view keeps its offset per identity
// while it stays in the tree.
//
// Scrolling happens three ways: the person scrolls (the driver's `Node::scroll`, the browser's
// scroll events), code asks through a `ScrollPosition` bound with `View::scrollPosition` (for a
// point, an edge, or the view with an id brought to an anchor of the visible area), and
// the offset is read back through `View::onScrollOffsetChange`. A scroll view given a default
// anchor (`View::defaultScrollAnchor`) starts at that point of its content. Its geometry
// (`ScrollMetrics`) and its phase (the person touching, dragging or flicking it) are reported to
// `View::onScrollGeometryChange` and `View::onScrollPhaseChange`: a person's scroll is an
// interaction that ends once the view has been evaluated at the new offset, so geometry watchers
// hear of it while the phase is still `interacting`. A request through the position is
// applied when the scroll view is next evaluated, after its content has been built and measured,
// so a request made before the content is complete lands where it asks as long as the content
// reaches that far. Main thread.

#include "UI/Animation.h"
#include "UI/Environment.h"
#include "UI/Geometry.h"
#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::ui {

enum class ScrollAxes : std::uint8_t { vertical, horizontal, both };

// A vertical scroll view, or one along the given axes.
View ScrollView(View content);
View ScrollView(ScrollAxes axes, View content);

enum class ScrollEdge : std::uint8_t { top, bottom, leading, trailing };

// The vertical geometry of a scroll view: its content offset, the height of its content and of
// its visible container.
struct ScrollMetrics {
    double offset = 0;
    double content = 0;
    double container = 0;
    friend bool operator==(const ScrollMetrics&, const ScrollMetrics&) = default;
};

// What moves a scroll view: nothing, a finger resting on it, a drag, a flick running out, or an
// animated move asked for by code.
enum class ScrollPhase : std::uint8_t { idle, tracking, interacting, decelerating, animating };
std::string_view toString(ScrollPhase phase);
// Whether the person moves the view in this phase (tracking, interacting, decelerating).
bool isUserScrolling(ScrollPhase phase);

// Drives a scroll view to a point. A value kept in view state (a `State<ScrollPosition>`) and
// bound with `View::scrollPosition`; each `scrollTo` is one request, applied once.
struct ScrollPosition {
    std::optional<Point> point;         // the last point asked for
    std::optional<std::string> target;  // or the id of the view asked for
    std::optional<ScrollEdge> edge;     // or an edge of the content
    // Where the target goes: its point `anchor` on the visible area's; none: the least move that
    // brings it whole into sight.
    std::optional<UnitPoint> anchor;
    std::optional<Animation> animation;  // how the front moves there; none: at once
    std::uint64_t request = 0;          // counts the requests

    void scrollTo(Point to) {
        point = to;
        target.reset();
        edge.reset();
        animation.reset();
        ++request;
    }
    // Scrolls so that the point `at` of the view given `id(view)` lies on the same point of the
    // visible area (`UnitPoint::bottom()`: its bottom edge at the bottom edge). When no such view
    // is in the content, nothing moves.
    void scrollTo(std::string view, UnitPoint at, std::optional<Animation> moving = std::nullopt) {
        point.reset();
        edge.reset();
        target = std::move(view);
        anchor = at;
        animation = moving;
        ++request;
    }
    // Scrolls the least that brings the view given `id(view)` whole into sight (its leading and
    // top edges first when it is larger than the visible area); nothing moves when it is in sight
    // already or no such view is in the content.
    void scrollIntoView(std::string view) {
        point.reset();
        edge.reset();
        target = std::move(view);
        anchor.reset();
        animation.reset();
        ++request;
    }
    // Scrolls to the edge of the content: its end along that edge's axis, the other axis kept.
    void scrollTo(ScrollEdge to, std::optional<Animation> moving = std::nullopt) {
        point.reset();
        target.reset();
        edge = to;
        animation = moving;
        ++request;
    }
    friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

// What the modifiers leave in the environment for the scroll views inside; compared by identity.
struct ScrollBinding {
    std::shared_ptr<const Binding<ScrollPosition>> position;
    friend bool operator==(const ScrollBinding& a, const ScrollBinding& b) { return a.position == b.position; }
};
struct ScrollWatch {
    std::shared_ptr<const std::function<void(Point)>> action;
    friend bool operator==(const ScrollWatch& a, const ScrollWatch& b) { return a.action == b.action; }
};
struct ScrollGeometryWatch {
    std::shared_ptr<const std::function<void(ScrollMetrics, ScrollMetrics)>> action;
    friend bool operator==(const ScrollGeometryWatch& a, const ScrollGeometryWatch& b) { return a.action == b.action; }
};
struct ScrollPhaseWatch {
    std::shared_ptr<const std::function<void(ScrollPhase, ScrollPhase)>> action;
    friend bool operator==(const ScrollPhaseWatch& a, const ScrollPhaseWatch& b) { return a.action == b.action; }
};
extern const EnvironmentKey<ScrollBinding> scrollBindingKey;
extern const EnvironmentKey<ScrollWatch> scrollWatchKey;
extern const EnvironmentKey<ScrollGeometryWatch> scrollGeometryKey;
extern const EnvironmentKey<ScrollPhaseWatch> scrollPhaseKey;
// The point of the content a scroll view starts at (absent: the top leading corner).
extern const EnvironmentKey<std::optional<UnitPoint>> scrollAnchorKey;

// The offset that keeps `requested` inside the content: 0 to content less viewport on each axis
// the view scrolls along, 0 on the others.
Point clampedOffset(Point requested, Size content, Size viewport, bool horizontal, bool vertical);

}  // namespace vexo::ui
