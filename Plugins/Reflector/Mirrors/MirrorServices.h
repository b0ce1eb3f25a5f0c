#pragma once

// What the window tabs and the window tools use of the kit's window mirroring, behind one
// interface: the window listing and look-ups, the grants, application look-up and launch, the
// application icons, and the live mirrors themselves. The plug-in runs on the kit's services
// (`kitMirrors`); tests hand in a scripted listing, launches, grants and mirror phases. Searches
// by application and title and the main-window choice follow the kit's rules over `list()`.
// Held through std::shared_ptr; main thread.

#include "Kit/Forward.h"
#include "Kit/MirrorWindow.h"
#include "Kit/URL.h"
#include "Kit/WindowMirror.h"

#include "Runtime/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::images {
struct EncodedImage;
}

namespace reflector {

// One window's live mirror as a tab drives it.
class LiveMirror {
public:
    virtual ~LiveMirror();
    virtual vexo::MirrorWindow target() const = 0;
    virtual vexo::WindowMirror::Stats stats() const = 0;
    virtual std::shared_ptr<vexo::NativeView> view() const = 0;
    // Every later event goes to `handler` until `scope` is disposed.
    virtual void observe(vexo::PluginScope& scope, std::function<void(const vexo::WindowMirror::Event&)> handler) = 0;
    virtual void retarget(const vexo::MirrorWindow& window) = 0;
};

class MirrorServices {
public:
    virtual ~MirrorServices();

    virtual std::vector<vexo::MirrorWindow> list() = 0;
    virtual std::optional<vexo::MirrorWindow> find(std::uint32_t windowID) = 0;
    virtual bool has(vexo::MirrorGrant grant) = 0;
    virtual void request(vexo::MirrorGrant grant) = 0;
    virtual void openSettings(vexo::MirrorGrant grant) = 0;
    virtual void relaunchApp() = 0;
    // Whether an application with that identity runs.
    virtual bool isRunning(const std::string& bundleID) = 0;
    virtual std::shared_ptr<const vexo::images::EncodedImage> appIcon(std::int32_t pid, int side) = 0;
    // Throws WindowMirrors::LaunchError.
    virtual vexo::URL appURL(const std::optional<std::string>& path, const std::optional<std::string>& bundleID) = 0;
    virtual vexo::rt::Task<vexo::MirrorWindow> launch(vexo::URL app, bool relaunch) = 0;
    // A mirror of the window that is torn down when `scope` is disposed.
    virtual std::shared_ptr<LiveMirror> mirror(vexo::PluginScope& scope, const vexo::MirrorWindow& window) = 0;

    // The kit's rules over list().
    std::vector<vexo::MirrorWindow> matching(const std::string& app, const std::optional<std::string>& title);
    std::optional<vexo::MirrorWindow> main(const std::string& bundleID, const std::optional<std::string>& title);
};

std::shared_ptr<MirrorServices> kitMirrors();

}  // namespace reflector
