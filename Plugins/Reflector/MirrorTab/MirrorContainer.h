#pragma once

// A window tab's native view. From the bottom: the background, the mirror's own view, the cover
// that shows the picker or a state over the whole tab, and the Accessibility bar along the bottom
// edge. It shows and hides them from the tab's model and keeps the mirror clear of the bar. Held
// through std::shared_ptr; main thread.

#include "Model/OverlayActions.h"

#include "UI/NativeView.h"

#include <memory>

namespace reflector {

class MirrorModel;
class MirrorServices;

class MirrorContainer : public vexo::ui::NativeView {
public:
    static constexpr double barHeight = 32;

    void build(const std::shared_ptr<MirrorModel>& model, OverlayActions actions, std::shared_ptr<MirrorServices> mirrors);
    // The mirror's view goes directly above the background, in place of an earlier one.
    void setMirror(std::shared_ptr<vexo::ui::NativeView> view);
    void update(const MirrorModel& model);

    const std::shared_ptr<vexo::ui::NativeView>& background() const { return background_; }
    const std::shared_ptr<vexo::ui::NativeView>& mirrorView() const { return mirrorView_; }
    const std::shared_ptr<vexo::ui::NativeView>& cover() const { return cover_; }
    const std::shared_ptr<vexo::ui::NativeView>& bar() const { return bar_; }
    bool barShown() const { return barShown_; }

protected:
    void layout() override;

private:
    std::shared_ptr<vexo::ui::NativeView> background_;
    std::shared_ptr<vexo::ui::NativeView> mirrorView_;
    std::shared_ptr<vexo::ui::NativeView> cover_;
    std::shared_ptr<vexo::ui::NativeView> bar_;
    bool barShown_ = false;
};

}  // namespace reflector
