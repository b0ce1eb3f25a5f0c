#pragma once

// A deferred native view: the value every visual contribution carries. Nothing is built until the
// host calls `make` (or makeNSView) with the sizing it places the view with, and every call builds
// a new view. A PluginView made from declarative content wraps that content in the appearance root
// (so it reads the published theme and follows its changes) and hosts it in a PluginHostingView,
// which tells the content whether it is shown through a ViewVisibility in its environment
// (`env().object<ViewVisibility>()`). The stand-in windows have no safe areas, so the content
// always lays out to the full bounds. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "UI/HostingView.h"
#include "UI/NativeView.h"
#include "UI/View.h"
#include "UI/ViewVisibility.h"

#include <functional>
#include <memory>

namespace vexo {

// Whether a hosting view is in a window and not hidden; written only on real changes.
using ViewVisibility = ui::ViewVisibility;

struct VEXO_EXPORT PluginView {
    enum class Sizing {
        fill,  // the view takes the space it is given
        fit,   // the view reports its content's ideal size as its intrinsic content size
    };
    using Make = std::function<std::shared_ptr<NativeView>(Sizing)>;

    Make make;

    PluginView() = default;
    explicit PluginView(Make make) : make(std::move(make)) {}
    // From a builder of declarative content, kept and called again by every make.
    explicit PluginView(std::function<ui::View()> content);

    // A view made by a callback that ignores the sizing; the view is returned as made.
    static PluginView nativeView(std::function<std::shared_ptr<NativeView>()> make);

    std::shared_ptr<NativeView> makeNSView(Sizing sizing) const;
    // This view back in a declarative hierarchy: the native view is made once, when the place
    // first appears, and kept while the place lasts, whatever later evaluations hand in.
    ui::View declarativeView(Sizing sizing) const;
};

// The hosting view of declarative plug-in content, with the visibility it tells its content.
class VEXO_EXPORT PluginHostingView : public ui::HostingView {
public:
    explicit PluginHostingView(ui::View root);
    ~PluginHostingView() override;

    const std::shared_ptr<ViewVisibility>& state() const { return visibility(); }
};

}  // namespace vexo
