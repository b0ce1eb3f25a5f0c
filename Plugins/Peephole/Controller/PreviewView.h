#pragma once

// A preview tab's content view: what the controller puts into it (a viewer's view filling it, or a
// centred message or button) under a floating reload button in the top right corner. The button
// is there only while a viewer is shown, and drawn only while the pointer is over the preview (the
// view is a hover area; the page shows and hides the button itself): the view does not take the
// pointer, so the page beneath keeps its wheel and clicks. Main thread.

#include "UI/NativeView.h"

#include <functional>
#include <memory>
#include <vector>

namespace vexo::ui {
class HostingView;
}

namespace vexo::peephole {

class PreviewView final : public ui::NativeView {
public:
    explicit PreviewView(std::function<void()> reloadClicked);
    ~PreviewView() override;

    // Called each time the view has been put into a window.
    std::function<void()> didMoveToWindow;

    const std::shared_ptr<ui::HostingView>& reloadButton() const { return reloadButton_; }
    bool canReload() const { return canReload_; }
    void setCanReload(bool canReload);
    const std::vector<std::shared_ptr<ui::NativeView>>& content() const { return content_; }

    // Takes every view the preview put in out again.
    void clear();
    // Fills the preview with the view, following its size.
    void embed(std::shared_ptr<ui::NativeView> view);
    // Centres the view at its own size, no wider than the preview less 40 points.
    void center(std::shared_ptr<ui::NativeView> view);

    void viewDidMoveToWindow() override;
    void layout() override;

private:
    void add(std::shared_ptr<ui::NativeView> view);
    void updateButton();

    std::function<void()> reloadClicked_;
    std::shared_ptr<ui::HostingView> reloadButton_;
    std::vector<std::shared_ptr<ui::NativeView>> content_;
    std::vector<ui::NativeView*> centred_;
    bool canReload_ = false;
};

}  // namespace vexo::peephole
