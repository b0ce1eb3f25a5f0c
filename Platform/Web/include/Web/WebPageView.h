#pragma once

// The native view of a web page: it shows the page as the stream of frames the engine paints,
// sized to the view (the page's viewport follows the view's frame), streams only while it is in a
// window and not hidden, draws the page light or dark as its window's appearance is, and forwards
// pointer, wheel and key input to the page at the view's coordinates. Held through std::shared_ptr; main thread.

#include "Web/WebPage.h"

#include "Runtime/ObserverList.h"
#include "UI/NativeView.h"

#include <memory>
#include <optional>

namespace vexo::web {

class WebPageView : public ui::NativeView {
public:
    explicit WebPageView(std::shared_ptr<WebPage> page);
    ~WebPageView() override;

    // The latest frame, if one came.
    const std::optional<PageFrame>& pageFrame() const { return frame_; }
    void showFrame(const PageFrame& frame);
    rt::Off onFrame(std::function<void()> observer) { return frames_.add(std::move(observer)); }

    // Input at a point of the view (its top left is the page's).
    void mouseDown(const ui::MouseEvent& event) override;
    void mouseUp(const ui::MouseEvent& event);
    void mouseMoved(const ui::MouseEvent& event);
    void scrollWheel(ui::Point location, double deltaX, double deltaY);
    void keyDown(const std::string& name, const std::string& text);

    bool acceptsFirstResponder() const override { return true; }
    std::string html(const ui::ColorTraits& traits) const override;

protected:
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void viewDidChangeEffectiveAppearance() override;
    void layout() override;

private:
    void updateStreaming();
    void updateAppearance();

    std::weak_ptr<WebPage> page_;
    std::optional<PageFrame> frame_;
    rt::ObserverList<> frames_;
};

}  // namespace vexo::web
