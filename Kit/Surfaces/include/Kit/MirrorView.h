#pragma once

// The view of a window mirror: it shows the captured frames fitted into its bounds (keeping their
// aspect, centred), tells its mirror when it is shown or hidden so that capture runs only while it
// can be seen, and forwards the user's clicks, drags, pointer moves, wheel turns and keys to the
// mirrored window while the mirror streams. Observers hear of each new picture. Points are in the
// view (origin at its top left). Held through std::shared_ptr by its mirror; main thread.

#include "Kit/Export.h"

#include "Runtime/ObserverList.h"
#include "UI/NativeView.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo {

namespace windows {
struct CapturedFrame;
}

class WindowMirror;

class VEXO_EXPORT MirrorView : public ui::NativeView {
public:
    enum class Button { left, right, middle };

    MirrorView();
    ~MirrorView() override;

    void setOwner(const std::shared_ptr<WindowMirror>& owner);
    void clearOwner();

    const std::shared_ptr<const windows::CapturedFrame>& picture() const { return picture_; }
    void setPicture(std::shared_ptr<const windows::CapturedFrame> picture);
    // Called after each new picture (a page that shows the view sends it on).
    rt::Off onPicture(std::function<void()> observer) { return pictures_.add(std::move(observer)); }

    void updateShown();

    void mouseDown(const ui::MouseEvent& event) override;
    void mouseUp(const ui::MouseEvent& event);
    void rightMouseDown(const ui::MouseEvent& event);
    void rightMouseUp(const ui::MouseEvent& event);
    void otherMouseDown(const ui::MouseEvent& event);
    void otherMouseUp(const ui::MouseEvent& event);
    void mouseMoved(const ui::MouseEvent& event);
    // Whole notches of the wheel: positive deltaY scrolls up, positive deltaX left.
    void scrollWheel(ui::Point location, double deltaX, double deltaY);
    // A key by its X key symbol name ("a", "Return", "Shift_R").
    void keyDown(const std::string& key);
    void keyUp(const std::string& key);

    bool acceptsFirstResponder() const override { return true; }
    void becameFirstResponder() override;
    std::string html(const ui::ColorTraits& traits) const override;

protected:
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void layout() override;

private:
    std::shared_ptr<WindowMirror> streamingOwner() const;
    void button(const ui::MouseEvent& event, int button, bool down);

    std::weak_ptr<WindowMirror> owner_;
    std::shared_ptr<const windows::CapturedFrame> picture_;
    rt::ObserverList<> pictures_;
};

}  // namespace vexo
