#pragma once

// A view that tells which window hosts it: a probe native view placed behind content calls
// `found` with its window each time it moves to one (and with none when it leaves), and at once
// when it is already in a window as the view is updated. It draws nothing. Main thread.

#include "UI/NativeView.h"
#include "UI/View.h"

#include <functional>
#include <memory>

namespace vexo::critique {

struct WindowReader {
    using Found = std::function<void(const std::shared_ptr<ui::NativeWindow>&)>;

    class Probe : public ui::NativeView {
    public:
        Found found;

        std::string html(const ui::ColorTraits&) const override { return {}; }

    protected:
        void viewDidMoveToWindow() override;
    };

    Found found;

    ui::View body() const;
};

}  // namespace vexo::critique
