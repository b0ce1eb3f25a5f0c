// Scroll views: the building function, the environment they read and the offset rule.

#include "UI/Scrolling.h"

#include "UI/ViewNode.h"

#include <algorithm>

namespace vexo::ui {

// Bindings and watchers: the scroll view given new ones looks the same.
const EnvironmentKey<ScrollBinding> scrollBindingKey{"vexo.ui.scrollPosition", [] { return ScrollBinding{}; },
                                                     EnvironmentKey<ScrollBinding>::Drawn::no};
const EnvironmentKey<ScrollWatch> scrollWatchKey{"vexo.ui.scrollWatch", [] { return ScrollWatch{}; },
                                                 EnvironmentKey<ScrollWatch>::Drawn::no};
const EnvironmentKey<ScrollGeometryWatch> scrollGeometryKey{"vexo.ui.scrollGeometry", [] { return ScrollGeometryWatch{}; },
                                                            EnvironmentKey<ScrollGeometryWatch>::Drawn::no};
const EnvironmentKey<ScrollPhaseWatch> scrollPhaseKey{"vexo.ui.scrollPhase", [] { return ScrollPhaseWatch{}; },
                                                      EnvironmentKey<ScrollPhaseWatch>::Drawn::no};
// Declared without Drawn::no, unlike the keys above. The empty default tells a scroll view that no
// anchor was given.
const EnvironmentKey<std::optional<UnitPoint>> scrollAnchorKey{"vexo.ui.scrollAnchor",
                                                               [] { return std::optional<UnitPoint>{}; }};

std::string_view toString(ScrollPhase phase) {
    switch (phase) {
    case ScrollPhase::idle: return "idle";
    case ScrollPhase::tracking: return "tracking";
    case ScrollPhase::interacting: return "interacting";
    case ScrollPhase::decelerating: return "decelerating";
    case ScrollPhase::animating: return "animating";
    }
    // Reached only by a value outside the enumerators, which then reads as idle.
    return "idle";
}

// Animating is left out together with idle, so a caller can tell those two from the other three
// phases.
bool isUserScrolling(ScrollPhase phase) {
    return phase == ScrollPhase::tracking || phase == ScrollPhase::interacting || phase == ScrollPhase::decelerating;
}

View ScrollView(View content) { return ScrollView(ScrollAxes::vertical, std::move(content)); }

View ScrollView(ScrollAxes axes, View content) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::scrollView;
    // The first flag is true unless the axes are vertical, the second unless they are horizontal.
    // So vertical gives false and true, horizontal gives true and false, and a value that is
    // neither gives true for both.
    node->content = ScrollContent{axes != ScrollAxes::vertical, axes != ScrollAxes::horizontal};
    // A position or a watch given around this scroll view is its own, not that of scroll views
    // nested in its content.
    node->children.push_back(std::move(content)
                                 .environment(scrollBindingKey, ScrollBinding{})
                                 .environment(scrollWatchKey, ScrollWatch{})
                                 .environment(scrollGeometryKey, ScrollGeometryWatch{})
                                 .environment(scrollPhaseKey, ScrollPhaseWatch{})
                                 .environment(scrollAnchorKey, std::optional<UnitPoint>{}));
    // From here on the node is held as const, so anything it needs must be set before this line.
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

// Limits each scrolling axis to the range from 0 to content minus viewport and holds the other
// axis at 0. With content 1000 high and a viewport of 400, a request for 700 gives 600 and one for
// -20 gives 0.
Point clampedOffset(Point requested, Size content, Size viewport, bool horizontal, bool vertical) {
    // Content smaller than its viewport gives a negative limit. Raising it to 0 pins the offset
    // there and keeps the bounds in order, which std::clamp requires.
    auto clamp = [](double value, double limit) { return std::clamp(value, 0.0, std::max(0.0, limit)); };
    return {horizontal ? clamp(requested.x, content.width - viewport.width) : 0,
            vertical ? clamp(requested.y, content.height - viewport.height) : 0};
}

// Copies the view and passes the copy to the rvalue overload, so the original stays usable. The
// other modifier pairs below work the same way, and a change of behaviour belongs in the rvalue
// overload.
View View::scrollPosition(Binding<ScrollPosition> position) const& {
    return View(*this).scrollPosition(std::move(position));
}
// Puts the binding into the environment behind a shared pointer, so copies of that ScrollBinding
// share one object. ScrollView() resets this key for its content, so the binding stops at the
// outermost scroll view and does not reach those nested in it.
View View::scrollPosition(Binding<ScrollPosition> position) && {
    return std::move(*this).environment(
        scrollBindingKey, ScrollBinding{std::make_shared<const Binding<ScrollPosition>>(std::move(position))});
}
View View::onScrollOffsetChange(std::function<void(Point)> action) const& {
    return View(*this).onScrollOffsetChange(std::move(action));
}
// Stores the action only; nothing is called here. As with the position, a scroll view hides the
// watch from scroll views inside its content.
View View::onScrollOffsetChange(std::function<void(Point)> action) && {
    return std::move(*this).environment(
        scrollWatchKey, ScrollWatch{std::make_shared<const std::function<void(Point)>>(std::move(action))});
}

}  // namespace vexo::ui

namespace vexo::ui {

View View::defaultScrollAnchor(UnitPoint anchor) const& { return View(*this).defaultScrollAnchor(anchor); }
// The anchor is wrapped in an optional because the key's empty value already means that none was
// given.
View View::defaultScrollAnchor(UnitPoint anchor) && {
    return std::move(*this).environment(scrollAnchorKey, std::optional<UnitPoint>(anchor));
}
View View::onScrollGeometryChange(std::function<void(ScrollMetrics, ScrollMetrics)> action) const& {
    return View(*this).onScrollGeometryChange(std::move(action));
}
// Both arguments of the action have the same type, so swapping them would still compile; check the
// order where the watch is called.
View View::onScrollGeometryChange(std::function<void(ScrollMetrics, ScrollMetrics)> action) && {
    return std::move(*this).environment(
        scrollGeometryKey,
        ScrollGeometryWatch{std::make_shared<const std::function<void(ScrollMetrics, ScrollMetrics)>>(std::move(action))});
}
View View::onScrollPhaseChange(std::function<void(ScrollPhase, ScrollPhase)> action) const& {
    return View(*this).onScrollPhaseChange(std::move(action));
}
// Uses a key of its own, so a phase watch can be combined with offset and geometry watches on one
// view without replacing them.
View View::onScrollPhaseChange(std::function<void(ScrollPhase, ScrollPhase)> action) && {
    return std::move(*this).environment(
        scrollPhaseKey,
        ScrollPhaseWatch{std::make_shared<const std::function<void(ScrollPhase, ScrollPhase)>>(std::move(action))});
}

}  // namespace vexo::ui
