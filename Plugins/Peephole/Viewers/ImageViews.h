#pragma once

// The views of the picture viewer: a scroll view that tells of its first real layout, a clip view
// that keeps a document smaller than the visible area in its middle, and a picture view that
// takes the keyboard focus and steps through a gallery with the arrow keys. Main thread.

#include "UI/BitmapView.h"
#include "UI/NativeScrollView.h"

#include <functional>
#include <memory>

namespace vexo::peephole {

class CenteringClipView final : public ui::NativeClipView {
public:
    ui::Rect constrainBoundsRect(ui::Rect proposed) const override;
};

class CenteringScrollView final : public ui::NativeScrollView {
public:
    CenteringScrollView();

    // Called once, after the first layout that gives the view a width and a height.
    std::function<void()> onFirstLayout;
    bool didFirstLayout() const { return didFirstLayout_; }
    // A view shown in the middle, over the picture, such as a note in its place; null takes it away.
    void setNote(std::shared_ptr<ui::NativeView> note);

protected:
    void layout() override;

private:
    bool didFirstLayout_ = false;
    std::shared_ptr<ui::NativeView> note_;
};

class SteppingImageView final : public ui::BitmapView {
public:
    // Told +1 for the right arrow and -1 for the left one, pressed without modifiers.
    std::function<void(int)> onStep;

    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::MouseEvent& event) override;
    void keyDown(const ui::KeyEvent& event) override;
};

}  // namespace vexo::peephole
