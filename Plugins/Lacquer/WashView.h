#pragma once

// The backdrop view the wash puts in place of the host's window backdrop: it fills the backdrop
// with the wash picture stretched to its bounds (pixel by pixel), or with the window background
// while no picture is ready, and takes no pointer events. It draws again when a render lands, the
// style or the tint changes, the published appearance changes, or its window is resized, ends a
// live resize or changes its backing scale. Main thread.

#include "WashImages.h"

#include "UI/NativeView.h"

#include "Runtime/Off.h"

#include <memory>
#include <optional>
#include <vector>

namespace lacquer {

class WashModel;

class WashView final : public vexo::ui::NativeView {
    struct Key {};

public:
    static std::shared_ptr<WashView> make(std::shared_ptr<WashModel> model);
    WashView(Key, std::shared_ptr<WashModel> model);
    ~WashView() override;

    // What one drawing shows: the picture stretched over the bounds, else the base colour.
    struct Drawing {
        WashImages::Picture picture;
        vexo::ui::RGBA fill;
    };
    // Nothing outside a window.
    std::optional<Drawing> draw(const vexo::ColorTraits& traits) const;

    vexo::ui::NativeView* hitTest(vexo::ui::Point point) override;
    std::string html(const vexo::ColorTraits& traits) const override;

protected:
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;

private:
    // The backdrop lies behind the whole window: its bounds follow the window's size, which the
    // front reports from the browser.
    void fillWindow();

    std::shared_ptr<WashModel> model_;
    std::vector<vexo::rt::Off> observers_;
    vexo::rt::Off stopAppearance_;
    vexo::rt::Off stopModel_;
};

}  // namespace lacquer
