#pragma once

// The modal card: a backdrop over the window and a titled card with a close button, drawn from
// the modal tokens. It grows from `modalScaleFrom` at its top edge when it comes on screen (at
// once when that is 1 or motion is reduced). A backdrop click, the close button and Escape each
// call `close`; the owner takes the modal away. Main thread.

#include "Kit/Export.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <string>

namespace vexo {

struct VEXO_EXPORT VEXOModal {
    std::string title;
    double width;
    std::function<void()> close;
    std::function<ui::View()> content;
    ui::State<bool> shown{false};

    VEXOModal(std::string title, double width, std::function<void()> close, std::function<ui::View()> content)
        : title(std::move(title)), width(width), close(std::move(close)), content(std::move(content)) {}
    ui::View body() const;
};

}  // namespace vexo
