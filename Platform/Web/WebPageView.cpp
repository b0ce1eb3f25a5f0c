// A web page's native view: its frame stream, its viewport and the input it forwards.

#include "Web/WebPageView.h"

#include "Base/Base64.h"

namespace vexo::web {

// The page is held weakly and locked for each use. Once its owner has let it go, input and layout
// do nothing here.
WebPageView::WebPageView(std::shared_ptr<WebPage> page) : page_(std::move(page)) {}

WebPageView::~WebPageView() = default;

// Keeps a copy of the latest frame for html() and then tells the observers, which can already read
// the new picture.
void WebPageView::showFrame(const PageFrame& frame) {
    frame_ = frame;
    frames_.fire();
}

void WebPageView::mouseDown(const ui::MouseEvent& event) {
    if (auto window = this->window()) window->makeFirstResponder(this);
    if (auto page = page_.lock()) {
        // The pointer is moved to the spot first, so the page has its hover state there before the
        // press arrives.
        page->mouse("mouseMoved", event.location.x, event.location.y, MouseButton::none, 0);
        page->mouse("mousePressed", event.location.x, event.location.y, MouseButton::left, event.clickCount);
    }
}

void WebPageView::mouseUp(const ui::MouseEvent& event) {
    if (auto page = page_.lock())
        page->mouse("mouseReleased", event.location.x, event.location.y, MouseButton::left, event.clickCount);
}

void WebPageView::mouseMoved(const ui::MouseEvent& event) {
    if (auto page = page_.lock()) page->mouse("mouseMoved", event.location.x, event.location.y, MouseButton::none, 0);
}

void WebPageView::scrollWheel(ui::Point location, double deltaX, double deltaY) {
    if (auto page = page_.lock()) page->wheel(location.x, location.y, deltaX, deltaY);
}

void WebPageView::keyDown(const std::string& name, const std::string& text) {
    if (auto page = page_.lock()) page->key(name, text);
}

// Until the first frame arrives an empty box stands in. After that the JPEG is embedded in the
// image's address, so no separate request is needed.
std::string WebPageView::html(const ui::ColorTraits&) const {
    if (!frame_) return "<div class=\"vx-web\"></div>";
    return "<img class=\"vx-web\" alt=\"\" src=\"data:image/jpeg;base64," + base::base64Encode(frame_->jpeg) + "\">";
}

void WebPageView::viewDidMoveToWindow() {
    updateAppearance();
    updateStreaming();
}

void WebPageView::viewDidHide() { updateStreaming(); }

void WebPageView::viewDidUnhide() { updateStreaming(); }

void WebPageView::viewDidChangeEffectiveAppearance() { updateAppearance(); }

void WebPageView::layout() {
    // Fractions are cut off: 800.6 becomes 800. setViewport() ignores a size of zero and one that
    // has not changed.
    if (auto page = page_.lock())
        page->setViewport(static_cast<int>(frame().size.width), static_cast<int>(frame().size.height));
}

// Called on every move between windows, hide and unhide. startFrames() and stopFrames() return at
// once when nothing changes, so repeated calls cost nothing.
void WebPageView::updateStreaming() {
    auto page = page_.lock();
    if (!page) return;
    if (window() && !isHiddenOrHasHiddenAncestor()) page->startFrames();
    else page->stopFrames();
}

void WebPageView::updateAppearance() {
    auto page = page_.lock();
    // Out of a window the page keeps the look it was last shown in.
    if (!page || !window()) return;
    page->setDarkAppearance(ui::ColorTraits(effectiveAppearance(), false).isDark);
}

}  // namespace vexo::web
