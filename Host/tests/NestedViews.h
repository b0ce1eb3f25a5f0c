#pragma once

// Finding an element in a window whose views place other hosting views inside them (the page
// chrome, the sidebars, a plug-in's panel), as a person sees them all as one.

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/RenderedTree.h"

#include <memory>
#include <optional>
#include <vector>

namespace vexo::host::testing {

// The first element that matches in the view or in the views placed inside it.
inline std::optional<ui::Node> findIn(const std::shared_ptr<ui::HostingView>& view, const ui::Query& query) {
    ui::Rendered rendered(view);
    if (ui::Node node = rendered.find(query); node.exists()) return node;
    std::vector<std::shared_ptr<ui::HostingView>> inner;
    rendered.tree().visit([&](const ui::Element& element) {
        if (element.kind() == ui::NodeKind::native)
            if (auto hosting = std::dynamic_pointer_cast<ui::HostingView>(element.nativeView())) inner.push_back(hosting);
    });
    for (const auto& hosting : inner)
        if (auto found = findIn(hosting, query)) return found;
    return std::nullopt;
}

}  // namespace vexo::host::testing
