// The window mirror services of the kit behind the plug-in's interface.

#include "Mirrors/MirrorServices.h"

#include "Kit/PluginScope.h"
#include "Kit/WindowMirrors.h"

#include "Images/EncodedImage.h"

namespace reflector {

using vexo::MirrorWindow;
using vexo::WindowMirrors;

// Forwards the plug-in's mirror interfaces to the kit: KitMirrors passes service calls to
// WindowMirrors, and KitMirror wraps one of the kit's live mirrors. The two searches sit in the
// base class and run over the virtual list(), so another implementation with its own listing gets
// the same matching rules. Both classes are local to this source, which leaves kitMirrors() as the
// way to obtain them.
LiveMirror::~LiveMirror() = default;
MirrorServices::~MirrorServices() = default;

// The listing is fetched anew on each call, so the result reflects the windows at that moment and
// nothing needs to be invalidated.
std::vector<MirrorWindow> MirrorServices::matching(const std::string& app, const std::optional<std::string>& title) {
    return WindowMirrors::matching(list(), app, title);
}

std::optional<MirrorWindow> MirrorServices::main(const std::string& bundleID, const std::optional<std::string>& title) {
    return WindowMirrors::main(list(), bundleID, title);
}

namespace {

// Keeps no copy of the target or the counts: a caller that asks after retarget() gets what the
// kit's mirror reports then.
class KitMirror final : public LiveMirror {
public:
    explicit KitMirror(std::shared_ptr<vexo::WindowMirror> mirror) : mirror_(std::move(mirror)) {}

    MirrorWindow target() const override { return mirror_->target(); }
    vexo::WindowMirror::Stats stats() const override { return mirror_->stats(); }
    std::shared_ptr<vexo::NativeView> view() const override { return mirror_->view(); }
    void observe(vexo::PluginScope& scope, std::function<void(const vexo::WindowMirror::Event&)> handler) override {
        mirror_->observe(scope, std::move(handler));
    }
    void retarget(const MirrorWindow& window) override { mirror_->retarget(window); }

private:
    std::shared_ptr<vexo::WindowMirror> mirror_;
};

class KitMirrors final : public MirrorServices {
public:
    std::vector<MirrorWindow> list() override { return WindowMirrors::list(); }
    std::optional<MirrorWindow> find(std::uint32_t windowID) override { return WindowMirrors::find(windowID); }
    bool has(vexo::MirrorGrant grant) override { return WindowMirrors::has(grant); }
    void request(vexo::MirrorGrant grant) override { WindowMirrors::request(grant); }
    void openSettings(vexo::MirrorGrant grant) override { WindowMirrors::openSettings(grant); }
    void relaunchApp() override { WindowMirrors::relaunchApp(); }
    bool isRunning(const std::string& bundleID) override { return WindowMirrors::isRunning(bundleID); }
    std::shared_ptr<const vexo::images::EncodedImage> appIcon(std::int32_t pid, int side) override {
        return WindowMirrors::appIcon(pid, side);
    }
    // A LaunchError passes through unchanged, and MirrorTab::openApp() relies on catching it to
    // fall back to the chooser.
    vexo::URL appURL(const std::optional<std::string>& path, const std::optional<std::string>& bundleID) override {
        return WindowMirrors::appURL(path, bundleID);
    }
    vexo::rt::Task<MirrorWindow> launch(vexo::URL app, bool relaunch) override {
        return WindowMirrors::launch(std::move(app), relaunch);
    }
    // The mirror is made through the scope and not through WindowMirrors, which ties it to that
    // scope's life; the wrapper only shares ownership of it.
    std::shared_ptr<LiveMirror> mirror(vexo::PluginScope& scope, const MirrorWindow& window) override {
        return std::make_shared<KitMirror>(scope.windowMirror(window));
    }
};

}  // namespace

std::shared_ptr<MirrorServices> kitMirrors() { return std::make_shared<KitMirrors>(); }

}  // namespace reflector
