// The picture viewer's views: centring, the first layout, and stepping by the arrow keys.

#include "Viewers/ImageViews.h"

#include "UI/KeyEvent.h"

#include <memory>
#include <utility>

namespace vexo::peephole {

ui::Rect CenteringClipView::constrainBoundsRect(ui::Rect proposed) const {
    ui::Rect rect = NativeClipView::constrainBoundsRect(proposed);
    const auto& views = subviews();
    if (views.empty()) return rect;
    const ui::Size document = views.front()->frame().size;
    // A negative origin shifts the document into the middle of what is shown.
    if (rect.size.width > document.width) rect.origin.x = (document.width - rect.size.width) * 0.5;
    if (rect.size.height > document.height) rect.origin.y = (document.height - rect.size.height) * 0.5;
    return rect;
}

CenteringScrollView::CenteringScrollView() { setContentView(std::make_shared<CenteringClipView>()); }

void CenteringScrollView::layout() {
    NativeScrollView::layout();
    if (didFirstLayout_ || !(frame().size.width > 0) || !(frame().size.height > 0)) return;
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
