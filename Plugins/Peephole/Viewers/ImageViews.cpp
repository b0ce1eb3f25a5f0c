// The picture viewer's views: centring, the first layout, and stepping by the arrow keys.

#include "Viewers/ImageViews.h"

#include "UI/KeyEvent.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace vexo::peephole {

// Centres a picture smaller than the visible area, lays an optional note over it, and turns plain
// arrow keys into gallery steps. Centring is done while the clip view constrains its bounds,
// whereas the note is placed on every layout pass, which setNote also runs itself. A click asks
// the window for keyboard focus, so that arrow keys can reach keyDown.
ui::Rect CenteringClipView::constrainBoundsRect(ui::Rect proposed) const {
    ui::Rect rect = NativeClipView::constrainBoundsRect(proposed);
    const auto& views = subviews();
    if (views.empty()) return rect;
    const ui::Size document = views.front()->frame().size;
    // A negative origin shifts the document into the middle of what is shown.
    if (rect.size.width > document.width) rect.origin.x = (document.width - rect.size.width) * 0.5;
    // Each axis is centred independently: a document 300 high in an area 500 high gets y = -100.
    if (rect.size.height > document.height) rect.origin.y = (document.height - rect.size.height) * 0.5;
    return rect;
}

CenteringScrollView::CenteringScrollView() { setContentView(std::make_shared<CenteringClipView>()); }

void CenteringScrollView::setNote(std::shared_ptr<ui::NativeView> note) {
    if (note_) note_->removeFromSuperview();
    note_ = std::move(note);
    if (note_) addSubview(note_);
    layout();
}

void CenteringScrollView::layout() {
    NativeScrollView::layout();
    if (note_) {
        const ui::Size size = frame().size;
        const ui::Size wanted = note_->intrinsicContentSize().value_or(ui::Size{});
        // Leaves at least 20 points on either side: in a view 300 wide, a note wanting 400 gets
        // 260 at x = 20.
        const double width = std::min(wanted.width, std::max(0.0, size.width - 40));
        note_->setFrame({{(size.width - width) / 2, (size.height - wanted.height) / 2}, {width, wanted.height}});
    }
    if (didFirstLayout_ || !(frame().size.width > 0) || !(frame().size.height > 0)) return;
    // Set before the call, so a layout triggered by the callback cannot run it again.
    didFirstLayout_ = true;
    if (auto call = std::exchange(onFirstLayout, nullptr)) call();
}

void SteppingImageView::mouseDown(const ui::MouseEvent& event) {
    if (auto window = this->window()) window->makeFirstResponder(this);
    BitmapView::mouseDown(event);
}

void SteppingImageView::keyDown(const ui::KeyEvent& event) {
    constexpr std::uint32_t held = ui::ModifierFlag::shift | ui::ModifierFlag::control | ui::ModifierFlag::option |
                                   ui::ModifierFlag::command;
    if (onStep && !event.holds(held)) {
        if (event.keyCode == ui::KeyCode::rightArrow) return onStep(1);
        if (event.keyCode == ui::KeyCode::leftArrow) return onStep(-1);
    }
    BitmapView::keyDown(event);
}

}  // namespace vexo::peephole
