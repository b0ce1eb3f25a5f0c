// A window mirror's view: its visibility for the mirror, and input forwarded to the mirrored window.

#include "Kit/MirrorView.h"

#include "Kit/WindowMirror.h"

#include "Windows/CaptureStream.h"
#include "Windows/WindowServer.h"

namespace vexo {

namespace {

// X's pointer buttons: 1 left, 2 middle, 3 right; the wheel is 4 and 5 (up, down), 6 and 7 (left, right).
constexpr int leftButton = 1;
constexpr int middleButton = 2;
constexpr int rightButton = 3;

}  // namespace

MirrorView::MirrorView() = default;

MirrorView::~MirrorView() = default;

// The reference is weak and has to be locked at each use, so the view doesn't keep its mirror
// alive. Once the mirror is gone, input and layout have no effect.
void MirrorView::setOwner(const std::shared_ptr<WindowMirror>& owner) { owner_ = owner; }

void MirrorView::clearOwner() { owner_.reset(); }

void MirrorView::setPicture(std::shared_ptr<const windows::CapturedFrame> picture) {
    // Stored before the signal fires, so that whoever it reaches finds the new frame.
    picture_ = std::move(picture);
    pictures_.fire();
}

// Compares what the view can see of itself with the state the mirror last recorded and acts only
// on a difference. Several hooks can report the same change, and this keeps start and stop
// alternating.
void MirrorView::updateShown() {
    std::shared_ptr<WindowMirror> owner = owner_.lock();
    if (!owner) return;
    // The stand-in windows are never covered: shown means in a window and not hidden.
    bool visible = window() && !isHiddenOrHasHiddenAncestor();
    if (visible == owner->shown()) return;
    // Recorded before starting or stopping: should either lead back here, the comparison above
    // finds nothing left to do.
    owner->setShown(visible);
    if (visible) owner->start();
    else owner->stop();
}

// This hook and the two below just ask for a fresh look, because no single event settles the
// matter. A view unhidden below a hidden ancestor, for example, must not start the mirror.
void MirrorView::viewDidMoveToWindow() { updateShown(); }

void MirrorView::viewDidHide() { updateShown(); }

void MirrorView::viewDidUnhide() { updateShown(); }

void MirrorView::layout() {
    // Uses the owner directly, not streamingOwner, so a mirror that isn't streaming is told of the
    // new size too.
    if (std::shared_ptr<WindowMirror> owner = owner_.lock()) owner->resize();
}

// The gate for input sent to the mirrored window: null unless the mirror is alive and streaming,
// and callers then drop the event. The returned pointer also keeps the mirror alive while the
// event is handled.
std::shared_ptr<WindowMirror> MirrorView::streamingOwner() const {
    std::shared_ptr<WindowMirror> owner = owner_.lock();
    if (!owner || owner->phase() != WindowMirror::Phase::streaming) return nullptr;
    return owner;
}

// Shared by the press and release handlers. The mirror translates the view's point into a global
// one, and the event is addressed to the target window by its ID.
void MirrorView::button(const ui::MouseEvent& event, int button, bool down) {
    std::shared_ptr<WindowMirror> owner = streamingOwner();
    if (!owner) return;
    std::optional<ui::Point> global = owner->globalPoint(event.location);
    if (!global) return;  // the letterbox margins
    if (auto server = windows::WindowServer::shared()) server->button(owner->target().windowID, global->x, global->y, button, down);
}

void MirrorView::mouseDown(const ui::MouseEvent& event) {
    // Comes before the press is forwarded, so that becameFirstResponder can focus the mirrored
    // window first. A view that already has the focus skips this.
    if (auto window = this->window(); window && window->firstResponder() != this) window->makeFirstResponder(this);
    button(event, leftButton, true);
}

void MirrorView::mouseUp(const ui::MouseEvent& event) { button(event, leftButton, false); }

void MirrorView::rightMouseDown(const ui::MouseEvent& event) {
    if (auto window = this->window(); window && window->firstResponder() != this) window->makeFirstResponder(this);
    button(event, rightButton, true);
}

void MirrorView::rightMouseUp(const ui::MouseEvent& event) { button(event, rightButton, false); }

// Whatever button the event stands for goes out as the middle one, and unlike a left or right
// press it doesn't take the keyboard focus.
void MirrorView::otherMouseDown(const ui::MouseEvent& event) { button(event, middleButton, true); }

void MirrorView::otherMouseUp(const ui::MouseEvent& event) { button(event, middleButton, false); }

void MirrorView::mouseMoved(const ui::MouseEvent& event) {
    std::shared_ptr<WindowMirror> owner = streamingOwner();
    if (!owner) return;
    std::optional<ui::Point> global = owner->globalPoint(event.location);
    if (!global) return;
    if (auto server = windows::WindowServer::shared()) server->moveMouse(owner->target().windowID, global->x, global->y);
}

void MirrorView::scrollWheel(ui::Point location, double deltaX, double deltaY) {
    std::shared_ptr<WindowMirror> owner = streamingOwner();
    if (!owner) return;
    std::optional<ui::Point> global = owner->globalPoint(location);
    auto server = windows::WindowServer::shared();
    if (!global || !server) return;
    // X reports a wheel as button clicks, so each notch becomes a press and a release at the same
    // point.
    auto turn = [&](double delta, int positive, int negative) {
        // The fraction is cut off and the count stops at 100: 2.7 gives 2 notches, 0.5 gives none,
        // 250 gives 100. Limiting before the cast also keeps a huge delta within int.
        int notches = static_cast<int>(std::min(100.0, std::abs(delta)));
        for (int i = 0; i < notches; ++i) {
            int wheel = delta > 0 ? positive : negative;
            server->button(owner->target().windowID, global->x, global->y, wheel, true);
            server->button(owner->target().windowID, global->x, global->y, wheel, false);
        }
    };
    // Vertical goes first. A deltaY of -3 clicks button 5 three times; a zero delta sends nothing.
    turn(deltaY, 4, 5);
    turn(deltaX, 6, 7);
}

// Keys need no point, so they are forwarded even while the pointer is over the margins. The server
// looks up the keycode from the name, here and in keyUp alike.
void MirrorView::keyDown(const std::string& key) {
    std::shared_ptr<WindowMirror> owner = streamingOwner();
    auto server = windows::WindowServer::shared();
    if (owner && server) server->key(owner->target().windowID, server->keycode(key), true);
}

void MirrorView::keyUp(const std::string& key) {
    std::shared_ptr<WindowMirror> owner = streamingOwner();
    auto server = windows::WindowServer::shared();
    if (owner && server) server->key(owner->target().windowID, server->keycode(key), false);
}

void MirrorView::becameFirstResponder() {
    std::shared_ptr<WindowMirror> owner = streamingOwner();
    auto server = windows::WindowServer::shared();
    if (owner && server) server->focus(owner->target().windowID);
}

std::string MirrorView::html(const ui::ColorTraits&) const {
    // Just an empty, labelled box: frames arrive through setPicture and are not part of this
    // markup.
    return "<div class=\"vx-mirror\" role=\"group\" aria-label=\"Window mirror\"></div>";
}

}  // namespace vexo
