// Deferred native views: declarative content hosted with the theme and its visibility.

#include "Kit/PluginView.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

namespace vexo {

namespace {

// The content with its hosting view's visibility in the environment.
struct ShownRoot {
    // Comes from the hosting view's state(), so the content sees the visibility of the view it is
    // shown in.
    std::shared_ptr<ViewVisibility> state;
    ui::View content;
    ui::View body() const { return content.environmentObject(state); }
};

}  // namespace

// Nothing is built until make is called; each call runs content again and creates a new hosting
// view.
PluginView::PluginView(std::function<ui::View()> content)
    : make([content = std::move(content)](Sizing sizing) -> std::shared_ptr<NativeView> {
          // Starts with an empty view because the real root needs the host's state(), which exists
          // only once the host does.
          auto host = std::make_shared<PluginHostingView>(ui::View());
          host->setRootView(ShownRoot{host->state(), withVEXOAppearance(content())});
          host->setSizing(sizing == Sizing::fit ? ui::HostingView::Sizing::intrinsicContentSize
                                                : ui::HostingView::Sizing::none);
          return host;
      }) {}

// The given function decides the view's size itself, as the sizing argument is ignored.
PluginView PluginView::nativeView(std::function<std::shared_ptr<NativeView>()> make) {
    return PluginView([make = std::move(make)](Sizing) { return make(); });
}

std::shared_ptr<NativeView> PluginView::makeNSView(Sizing sizing) const { return make(sizing); }

ui::View PluginView::declarativeView(Sizing sizing) const {
    // The lambda holds a copy, so the declarative view may outlive this PluginView.
    PluginView view = *this;
    return ui::Native<NativeView>([view, sizing](const ui::EnvironmentValues&) { return view.makeNSView(sizing); });
}

PluginHostingView::PluginHostingView(ui::View root) : ui::HostingView(std::move(root)) {}

PluginHostingView::~PluginHostingView() = default;

}  // namespace vexo
