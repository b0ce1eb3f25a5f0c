// Native views and windows: the view hierarchy, window membership, hiding and appearance changes.

#include "UI/NativeView.h"
#include "UI/UndoManager.h"

#include "Runtime/ObserverList.h"

#include <algorithm>
#include <utility>

namespace vexo::ui {

// Keeps a tree of views in which parents own their subviews and point back from child to parent
// with plain pointers, while the window is held weakly. Adding, removing and hiding keep window
// membership and effective visibility in step down the subtree and call the hooks where these
// change. A window holds one content view, sized to its frame, and passes appearance changes down
// from it. Views that are removed and windows that are given a content view must be owned by a
// shared_ptr, because both take shared_from_this().
NativeView::NativeView() = default;

NativeView::~NativeView() {
    // A subview that is also held elsewhere outlives this view, so its back pointer must not
    // dangle.
    for (auto& view : subviews_) view->superview_ = nullptr;
}

void NativeView::setFrame(Rect frame) {
    // Negative when the view shrinks. Sizable subviews take the whole change: going from 100 to
    // 150 wide turns a subview of 40 into 90. Their origins stay put.
    const Size grown{frame.size.width - frame_.size.width, frame.size.height - frame_.size.height};
    frame_ = frame;
    if (grown.width != 0 || grown.height != 0)
        for (const auto& subview : subviews_) {
            const AutoresizingMask mask = subview->autoresizingMask;
            if (mask == AutoresizingMask::none) continue;
            Rect next = subview->frame();
            if (contains(mask, AutoresizingMask::widthSizable)) next.size.width = std::max(0.0, next.size.width + grown.width);
            if (contains(mask, AutoresizingMask::heightSizable)) next.size.height = std::max(0.0, next.size.height + grown.height);
            if (next != subview->frame()) subview->setFrame(next);
        }
    // Lowered before layout() runs, so a request made during layout is kept for the next pass.
    needsLayout_ = false;
    layout();
}

void NativeView::layoutSubtreeIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layout();
    }
    // Iterates over a copy, because a subview's layout() may change the list.
    std::vector<std::shared_ptr<NativeView>> views = subviews_;
    for (auto& view : views) view->layoutSubtreeIfNeeded();
}

bool NativeView::isHiddenOrHasHiddenAncestor() const {
    for (const NativeView* view = this; view; view = view->superview_)
        if (view->hidden_) return true;
    return false;
}

void NativeView::tellHiddenChanged(bool hidden) {
    if (hidden) viewDidHide();
    else viewDidUnhide();
    // A subview hidden by its own flag was invisible before and stays so, and with it everything
    // below, so that branch is not told.
    for (auto& view : subviews_)
        if (!view->hidden_) view->tellHiddenChanged(hidden);
}

void NativeView::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    bool before = isHiddenOrHasHiddenAncestor();
    hidden_ = hidden;
    if (superview_) superview_->setNeedsDisplay();
    bool after = isHiddenOrHasHiddenAncestor();
    // Under a hidden ancestor the flag changes but the visible state does not, so no hook runs.
    if (before == after) return;
    if (after) viewDidHide();
    else viewDidUnhide();
    for (auto& view : subviews_)
        if (!view->hidden_) view->tellHiddenChanged(after);
}

void NativeView::setWindow(const std::shared_ptr<NativeWindow>& window) {
    bool changed = window_.lock() != window;
    window_ = window;
    for (auto& view : subviews_) view->setWindow(window);
    // Runs after the subviews have the window, so their hooks come before this view's.
    if (changed) viewDidMoveToWindow();
}

void NativeView::addSubview(std::shared_ptr<NativeView> view) {
    if (!view || view.get() == this) return;
    auto keep = view;
    bool hiddenBefore = view->isHiddenOrHasHiddenAncestor();
    // A view moved within one window leaves it first, so viewDidMoveToWindow runs twice: once
    // without a window and once with it.
    if (view->superview_) view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    bool hiddenAfter = view->isHiddenOrHasHiddenAncestor();
    if (!view->hidden_ && hiddenBefore != hiddenAfter) view->tellHiddenChanged(hiddenAfter);
    view->setWindow(window());
    setNeedsDisplay();
}

void NativeView::removeFromSuperview() {
    NativeView* parent = superview_;
    if (!parent) {
        // A view without a superview may be its window's content view, which the window has to let
        // go of.
        if (auto window = window_.lock(); window && window->contentView().get() == this)
            window->setContentView(nullptr);
        return;
    }
    // The parent may hold the last reference, and erasing it would destroy this view before the
    // steps below are done.
    auto keep = shared_from_this();
    bool hiddenBefore = isHiddenOrHasHiddenAncestor();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& view) { return view.get() == this; }),
                   siblings.end());
    superview_ = nullptr;
    bool hiddenAfter = isHiddenOrHasHiddenAncestor();
    if (!hidden_ && hiddenBefore != hiddenAfter) tellHiddenChanged(hiddenAfter);
    setWindow(nullptr);
    parent->setNeedsDisplay();
}

void NativeView::setNeedsDisplay() {
    // Only this view's own observers hear of it; the request does not travel to superviews.
    if (displayObservers_) displayObservers_->fire();
}

rt::Off NativeView::onNeedsDisplay(std::function<void()> observer) {
    // The list is made for the first observer, so a view nobody watches carries just an empty
    // pointer.
    if (!displayObservers_) displayObservers_ = std::make_unique<rt::ObserverList<>>();
    return displayObservers_->add(std::move(observer));
}

NativeAppearance NativeView::effectiveAppearance() const {
    if (auto window = window_.lock()) return window->appearance();
    return NativeAppearance();
}

void NativeView::tellAppearanceChanged() {
    viewDidChangeEffectiveAppearance();
    // A view draws its colours resolved for the appearance, so it is drawn again in the new one.
    setNeedsDisplay();
    for (auto& view : subviews_) view->tellAppearanceChanged();
}

std::optional<Size> NativeView::intrinsicContentSize() const { return std::nullopt; }

NativeView* NativeView::hitTest(Point point) {
    // The point is in this view's coordinates, so only the frame's size matters here. Parts of a
    // subview that reach outside this view cannot be hit.
    if (hidden_ || !Rect{{0, 0}, frame_.size}.contains(point)) return nullptr;
    // Goes from the last subview to the first, so the one added later wins where two overlap.
    // Point (30, 30) becomes (10, 20) in a subview at (20, 10).
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        Point inner{point.x - (*it)->frame_.origin.x, point.y - (*it)->frame_.origin.y};
        if (NativeView* hit = (*it)->hitTest(inner)) return hit;
    }
    return this;
}

void NativeView::mouseDown(const MouseEvent&) {}

void NativeView::keyDown(const KeyEvent& event) {
    // A key no view overrides this for climbs to the root and ends there without effect.
    if (superview_) superview_->keyDown(event);
}

std::string NativeView::html(const ColorTraits&) const { return "<div class=\"vx-native\"></div>"; }

std::optional<std::string> NativeView::cssPaint(const ColorTraits&) const { return std::nullopt; }

std::shared_ptr<NativeWindow> NativeWindow::make(Rect frame) { return std::make_shared<NativeWindow>(frame); }

NativeWindow::NativeWindow(Rect frame) : frame_(frame) {}

NativeWindow::~NativeWindow() {
    if (contentView_) contentView_->window_.reset();
}

void NativeWindow::setContentView(std::shared_ptr<NativeView> view) {
    if (view == contentView_) return;
    // Emptied before the old view is told, so its hooks find no content view in the window.
    auto old = std::exchange(contentView_, nullptr);
    if (old) old->setWindow(nullptr);
    if (view) {
        if (view->superview_) view->removeFromSuperview();
        contentView_ = view;
        // Sized before it joins the window, so viewDidMoveToWindow already sees the final frame.
        view->setFrame({{0, 0}, frame_.size});
        view->setWindow(shared_from_this());
    }
}

void NativeWindow::setAppearance(NativeAppearance appearance) {
    if (appearance == appearance_) return;
    appearance_ = appearance;
    if (contentView_) contentView_->tellAppearanceChanged();
}

void NativeWindow::performDrag(const MouseEvent&) { ++dragCount_; }

}  // namespace vexo::ui
