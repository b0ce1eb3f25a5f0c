// Native scroll views: the clip view's bounds within its document, and their observers.

#include "UI/NativeScrollView.h"

#include "UI/Scrolling.h"

#include <algorithm>

namespace vexo::ui {

// Keeps a scroll position as an origin in document coordinates together with a magnification, and
// tells observers when the visible bounds change. The scroll view owns a clip view whose first
// subview is the document; wheel, magnify and layout all reach the clip's origin through
// constrainBoundsRect. The visible size is the frame divided by the magnification, so at scale 2 a
// frame 400 wide shows 200 of the document.
NativeClipView::NativeClipView() = default;

NativeClipView::~NativeClipView() = default;

Size NativeClipView::documentSize() const {
    const auto& views = subviews();
    return views.empty() ? Size{} : views.front()->frame().size;
}

Rect NativeClipView::bounds() const {
    return {origin_, {frame().size.width / magnification_, frame().size.height / magnification_}};
}

Rect NativeClipView::constrainBoundsRect(Rect proposed) const {
    return {clampedOffset(proposed.origin, documentSize(), proposed.size, true, true), proposed.size};
}

void NativeClipView::scroll(Point point) {
    // Without a frame there is nothing to clamp against, so only negative values are cut and the
    // wanted position waits for layout() to constrain it.
    const bool sized = frame().size.width > 0 || frame().size.height > 0;
    const Point next = sized ? constrainBoundsRect({point, bounds().size}).origin
                             : Point{std::max(0.0, point.x), std::max(0.0, point.y)};
    if (next == origin_) return;
    moveTo(next);
    setNeedsDisplay();
}

// Unlike scroll(), accepts positions past the document's end and requests no redraw.
void NativeClipView::scrolledByPage(Point point) {
    const Point next{std::max(0.0, point.x), std::max(0.0, point.y)};
    if (next != origin_) moveTo(next);
}

void NativeClipView::moveTo(Point point) {
    // Stored before the observers fire, so they read the new bounds.
    origin_ = point;
    if (postsBoundsChangedNotifications) boundsObservers_.fire();
}

rt::Off NativeClipView::onBoundsChange(std::function<void()> observer) {
    return boundsObservers_.add(std::move(observer));
}

NativeScrollView::NativeScrollView() : clip_(std::make_shared<NativeClipView>()) { addSubview(clip_); }

NativeScrollView::~NativeScrollView() = default;

std::shared_ptr<NativeView> NativeScrollView::documentView() const {
    const auto& views = clip_->subviews();
    return views.empty() ? nullptr : views.front();
}

void NativeScrollView::setDocumentView(std::shared_ptr<NativeView> document) {
    while (!clip_->subviews().empty()) clip_->subviews().front()->removeFromSuperview();
    if (document) clip_->addSubview(std::move(document));
}

void NativeScrollView::setContentView(std::shared_ptr<NativeClipView> clip) {
    // This reference keeps the document alive while it moves between clips. The new clip must not
    // be null; it takes over the magnification but keeps its own origin.
    std::shared_ptr<NativeView> document = documentView();
    clip->magnification_ = clip_->magnification_;
    clip_->removeFromSuperview();
    clip_ = std::move(clip);
    addSubview(clip_);
    setDocumentView(std::move(document));
    clip_->setFrame({{0, 0}, frame().size});
}

void NativeScrollView::setMagnification(double magnification, std::optional<Point> centeredAt) {
    // The negated test also refuses NaN, besides zero and negative scales.
    if (!(magnification > 0)) return;
    const double next = std::clamp(magnification, minMagnification, std::max(minMagnification, maxMagnification));
    const double before = clip_->magnification_;
    const Point origin = clip_->origin_;
    // The document point under the centre stays under it.
    const Point at = centeredAt.value_or(Point{0, 0});
    // Going from scale 1 to 2 around 100 with origin 0 holds document point 100 and wants origin
    // 100 - 50 = 50.
    const Point held{origin.x + at.x / before, origin.y + at.y / before};
    // Set before constraining, because bounds() derives the visible size from it.
    clip_->magnification_ = next;
    const Point wanted{held.x - at.x / next, held.y - at.y / next};
    const Point constrained = clip_->constrainBoundsRect({wanted, clip_->bounds().size}).origin;
    clip_->origin_ = constrained;
    if (next == before && constrained == origin) return;
    if (clip_->postsBoundsChangedNotifications) clip_->boundsObservers_.fire();
    // The clip draws the document at its scale and place.
    clip_->setNeedsDisplay();
    setNeedsDisplay();
}

void NativeScrollView::magnify(const MagnifyEvent& event) {
    if (!allowsMagnification) return;
    setMagnification(magnification() * (1 + event.magnification), event.location);
}

void NativeScrollView::scrollWheel(const ScrollWheelEvent& event) {
    const Point origin = clip_->boundsOrigin();
    // Deltas are in view units: 20 at scale 2 moves the origin back by 10.
    clip_->scroll({origin.x - event.scrollingDeltaX / magnification(), origin.y - event.scrollingDeltaY / magnification()});
    setNeedsDisplay();
}

void NativeScrollView::reflectScrolledClipView(const NativeClipView&) { ++reflections_; }

// A new size constrains the bounds again (a small document stays centred, say).
void NativeScrollView::layout() {
    // The frame comes first, since scroll() clamps against the size it gives.
    clip_->setFrame({{0, 0}, frame().size});
    clip_->scroll(clip_->boundsOrigin());
}

}  // namespace vexo::ui
