// Native scroll views: the clip view's bounds within its document, and their observers.

#include "UI/NativeScrollView.h"

#include "UI/Scrolling.h"

#include <algorithm>

namespace vexo::ui {

NativeClipView::NativeClipView() = default;

NativeClipView::~NativeClipView() = default;

Size NativeClipView::documentSize() const {
    const auto& views = subviews();
    return views.empty() ? Size{} : views.front()->frame().size;
}

void NativeClipView::scroll(Point point) {
    const bool sized = frame().size.width > 0 || frame().size.height > 0;
    const Point next = sized ? clampedOffset(point, documentSize(), frame().size, true, true)
                             : Point{std::max(0.0, point.x), std::max(0.0, point.y)};
    if (next == origin_) return;
    moveTo(next);
    setNeedsDisplay();
}

void NativeClipView::scrolledByPage(Point point) {
    const Point next{std::max(0.0, point.x), std::max(0.0, point.y)};
    if (next != origin_) moveTo(next);
}

void NativeClipView::moveTo(Point point) {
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

void NativeScrollView::reflectScrolledClipView(const NativeClipView&) { ++reflections_; }

void NativeScrollView::layout() { clip_->setFrame({{0, 0}, frame().size}); }

}  // namespace vexo::ui
