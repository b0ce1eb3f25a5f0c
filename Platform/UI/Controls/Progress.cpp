// The spinner: an indeterminate progress indicator of a control size.

#include "UI/Controls.h"

#include "UI/ViewNode.h"

namespace vexo::ui {

View ProgressView(ControlSize size) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::progress;
    node->content = ProgressContent{size};
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

}  // namespace vexo::ui
