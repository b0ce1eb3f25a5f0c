// Native scroll views: the clip view's bounds within its document, and their observers.

#include "UI/NativeScrollView.h"

#include "UI/Scrolling.h"

namespace vexo::ui {

NativeClipView::NativeClipView() = default;

NativeClipView::~NativeClipView() = default;

Size NativeClipView::documentSize() const {
    const auto& views = subviews();
    return views.empty() ? Size{} : views.front()->frame().size;
}

void NativeClipView::scroll(Point point) {
    Point next = clampedOffset(point, documentSize(), frame().size, true, true);
    if (next == origin_) return;
    origin_ = next;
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
