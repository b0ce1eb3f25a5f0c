// Containers laid out by a layout of their own: a stack whose placement the layout gives.

#include "UI/CustomLayout.h"

#include "UI/ViewNode.h"

namespace vexo::ui {

CustomLayout::~CustomLayout() = default;

View CustomLayoutView(std::shared_ptr<const CustomLayout> layout, std::vector<View> children) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::stack;
    node->content = StackContent{.axis = Axis::depth, .alignment = Alignment::topLeading(), .layout = std::move(layout)};
    node->children = std::move(children);
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

}  // namespace vexo::ui
