// The window tab's layers, which of them show, and the mirror's room beside the bar.

#include "MirrorTab/MirrorContainer.h"

#include "MirrorTab/MirrorCover.h"
#include "Model/MirrorModel.h"
#include "Views/GrantViews.h"
#include "Views/StateView.h"

#include "Kit/PluginView.h"

#include "UI/Views.h"

#include <algorithm>

namespace reflector {

using vexo::PluginView;
using vexo::ui::AutoresizingMask;
using vexo::ui::Rect;
using Phase = vexo::WindowMirror::Phase;

namespace {

// Stacks the native layers of a window tab and decides which of them show. build() makes the fixed
// layers, and setMirror() slips the mirror's view in between them. update() reads the model, sets
// the visibility and barShown_, and forces a layout; layout() then sizes the mirror by barShown_.
// A change of mode, phase or canType therefore reaches the layers only through a call to update().
std::shared_ptr<vexo::ui::NativeView> filling(std::function<vexo::ui::View()> content) {
    return PluginView(std::move(content)).makeNSView(PluginView::Sizing::fill);
}

}  // namespace

void MirrorContainer::build(const std::shared_ptr<MirrorModel>& model, OverlayActions actions,
                            std::shared_ptr<MirrorServices> mirrors) {
    const Rect bounds{{0, 0}, frame().size};
    background_ = filling([] { return vexo::ui::Lazy([] { return MirrorBackground(); }); });
    cover_ = filling([cover = MirrorCover{model, std::move(actions), mirrors}] { return vexo::ui::View(cover); });
    bar_ = filling([mirrors] { return vexo::ui::Lazy([mirrors] { return AccessibilityBar(mirrors); }); });
    // The bar is left out because layout() places its fixed strip; these two simply stretch with
    // the container.
    for (const auto& layer : {background_, cover_}) {
        layer->setFrame(bounds);
        layer->autoresizingMask = AutoresizingMask::widthSizable | AutoresizingMask::heightSizable;
        addSubview(layer);
    }
    addSubview(bar_);
    setNeedsLayout();
}

void MirrorContainer::setMirror(std::shared_ptr<vexo::ui::NativeView> view) {
    if (mirrorView_) mirrorView_->removeFromSuperview();
    mirrorView_ = std::move(view);
    // Directly above the background: below the cover and the bar.
    std::vector<std::shared_ptr<vexo::ui::NativeView>> above;
    // A newly added subview lands on top, so the upper layers are taken off and put back in the
    // same order, cover first and bar last. Layers that are null or not in this container, as
    // before build(), are skipped.
    for (const auto& layer : {cover_, bar_})
        if (layer && layer->superview() == this) {
            layer->removeFromSuperview();
            above.push_back(layer);
        }
    addSubview(mirrorView_);
    for (const auto& layer : above) addSubview(layer);
    setNeedsLayout();
    layoutSubtreeIfNeeded();
}

void MirrorContainer::update(const MirrorModel& model) {
    const bool mirroring = model.mode.peek() == MirrorModel::Mode::mirroring;
    const Phase phase = model.phase.peek();
    // Picking covers the tab whatever the phase is; while mirroring, only these two phases do.
    const bool covered = !mirroring || phase == Phase::lost || phase == Phase::needsScreenRecording;
    if (cover_) cover_->setHidden(!covered);
    if (mirrorView_) mirrorView_->setHidden(covered);
    barShown_ = mirroring && phase == Phase::streaming && !model.canType.peek();
    if (bar_) bar_->setHidden(!barShown_);
    // barShown_ can change while the container keeps its size, so the new layout has to be asked
    // for.
    setNeedsLayout();
    layoutSubtreeIfNeeded();
}

void MirrorContainer::layout() {
    const vexo::ui::Size size = frame().size;
    // Origin at the top left: the bar's strip is the bottom 32 points.
    if (bar_) {
        // At a height of 200 the strip starts at 168 and is 32 high; at a height of 20 it starts
        // at 0 and is 20 high, so it stays inside the container.
        Rect strip{{0, std::max(0.0, size.height - barHeight)}, {size.width, std::min(barHeight, size.height)}};
        if (bar_->frame() != strip) bar_->setFrame(strip);
    }
    if (!mirrorView_) return;
    Rect room{{0, 0}, size};
    if (barShown_) room.size.height = std::max(0.0, size.height - barHeight);
    if (mirrorView_->frame() != room) mirrorView_->setFrame(room);
}

}  // namespace reflector
