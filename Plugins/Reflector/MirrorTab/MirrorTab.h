#pragma once

// The controller of one window tab, from the moment the host builds the tab's view until it
// disposes the tab's scope: it decides between the window picker and the mirror, finds a saved
// window again after a restart, keeps the tab's title and saved state current as the mirrored
// window changes, follows the mirror's phases, and polls once a second for what the mirror does
// not report (statistics, the Accessibility grant, whether a lost window's application runs).
// Held through std::shared_ptr by the plug-in's registry and the tab's view; main thread.

#include "Model/MirrorModel.h"
#include "Model/MirrorState.h"

#include "Kit/Forward.h"
#include "Kit/WindowMirror.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace reflector {

class LiveMirror;
class MirrorContainer;
class MirrorServices;

class MirrorTab : public std::enable_shared_from_this<MirrorTab> {
    struct Key {};

public:
    static std::shared_ptr<MirrorTab> make(std::shared_ptr<vexo::TabContext> tab, std::shared_ptr<MirrorServices> mirrors);
    MirrorTab(Key, std::shared_ptr<vexo::TabContext> tab, std::shared_ptr<MirrorServices> mirrors);

    std::shared_ptr<vexo::NativeView> view() const;
    // Puts the window into this tab; a given name or application path replaces the saved one.
    void show(const vexo::MirrorWindow& window, const std::optional<std::string>& name,
              const std::optional<std::string>& appPath);
    // One "mirror.stats" line with the mirror's counts.
    void logStats();

    // The saved window as it is now: the same window when it is still on screen for the same
    // application, else that application's main window, else the saved one with id 0.
    static vexo::MirrorWindow resolve(MirrorServices& mirrors, const vexo::MirrorWindow& saved);

    const MirrorModel& model() const { return *model_; }
    const MirrorState& state() const { return state_; }
    const std::shared_ptr<MirrorContainer>& container() const { return container_; }
    std::int64_t polls() const { return polls_; }

    // What the views over the tab ask for.
    void openApp();
    void chooseAnother();
    void cancelPicking();

private:
    void start();
    void attach(const vexo::MirrorWindow& window);
    void launch(vexo::URL app);
    void updateTitle();
    void poll();
    void handle(const vexo::WindowMirror::Event& event);
    void focusMirror();

    std::shared_ptr<vexo::TabContext> tab_;
    std::shared_ptr<MirrorServices> mirrors_;
    std::shared_ptr<MirrorModel> model_;
    std::shared_ptr<LiveMirror> mirror_;
    MirrorState state_;
    std::shared_ptr<MirrorContainer> container_;
    std::int64_t polls_ = 0;
};

}  // namespace reflector
