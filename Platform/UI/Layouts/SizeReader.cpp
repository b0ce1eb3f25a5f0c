// Readers of the offered size, and watchers of a view's size.

#include "UI/SizeReader.h"

#include "UI/ViewNode.h"

namespace vexo::ui {

View SizeReader(std::function<View(Size)> content) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::reader;
    node->content = ReaderContent{std::move(content)};
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

View WidthReader(std::function<View(double)> content) {
    return SizeReader([content = std::move(content)](Size size) { return content(size.width); });
}

}  // namespace vexo::ui
