// A window's display: its backing scale factor, live resizes, and the notifications of both and of
// its size.

#include "UI/NativeView.h"

#include "Runtime/ObserverList.h"

#include <memory>

namespace vexo::ui {

// Keeps a window's backing scale and live-resize flag, tells observers when they change, and lets
// a view read both through the window it sits in.
void NativeWindow::setBackingScaleFactor(double scale) {
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == backingScaleFactor_) return;
    backingScaleFactor_ = scale;
    tell(WindowNotification::didChangeBackingProperties);
}

void NativeWindow::beginLiveResize() { inLiveResize_ = true; }

void NativeWindow::endLiveResize() {
    // An end without a begin sends nothing.
    if (!inLiveResize_) return;
    inLiveResize_ = false;
    tell(WindowNotification::didEndLiveResize);
}

rt::Off NativeWindow::onNotification(std::function<void(WindowNotification)> observer) {
    // Created with the first observer; until then tell() has nothing to fire.
    if (!notificationObservers_) notificationObservers_ = std::make_unique<rt::ObserverList<WindowNotification>>();
    return notificationObservers_->add(std::move(observer));
}

void NativeWindow::tell(WindowNotification notification) {
    if (notificationObservers_) notificationObservers_->fire(notification);
}

bool NativeView::inLiveResize() const {
    auto shown = window();
    return shown && shown->inLiveResize();
}

double NativeView::backingScaleFactor() const {
    auto shown = window();
    // A view outside a window answers 2.
    return shown ? shown->backingScaleFactor() : 2;
}

}  // namespace vexo::ui
