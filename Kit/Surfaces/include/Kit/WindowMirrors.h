#pragma once

// The services around mirroring another application's window: the grants (always held on this
// system: asking records that it was asked and does nothing else), the list of windows worth
// mirroring, one window by number, an application's main window, a search by application and
// title, resolving and launching an application, and relaunching this one. Windows come from the X server of $DISPLAY;
// without one the lists are empty. An application here is a `.desktop` file or an executable; its
// identity (`bundleID`) is the class its windows carry. Main thread.

#include "Kit/Export.h"
#include "Kit/MirrorWindow.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::images {
struct EncodedImage;
}

namespace vexo {

class VEXO_EXPORT WindowMirrors {
public:
    class VEXO_EXPORT LaunchError : public std::runtime_error {
    public:
        explicit LaunchError(const std::string& description) : std::runtime_error(description) {}
        ~LaunchError() override;
        std::string description() const { return what(); }
    };

    WindowMirrors() = delete;

    // Whether this system guards reading and driving other windows behind grants the person
    // allows. False here: any client of the X server may capture and drive its windows.
    static bool grantsApply();
    static bool has(MirrorGrant grant);
    static void request(MirrorGrant grant);
    static void openSettings(MirrorGrant grant);
    // Starts a new instance of the application once this process has exited, then quits it
    // through its normal path (UI/Services/Application.h). Nothing where the host runs no
    // application (a one-shot command).
    static void relaunchApp();

    static std::vector<MirrorWindow> list();
    static std::optional<MirrorWindow> find(std::uint32_t windowID);
    static std::optional<MirrorWindow> main(const std::string& bundleID, const std::optional<std::string>& title = {});
    static std::vector<MirrorWindow> matching(const std::string& app, const std::optional<std::string>& title = {});
    // The same choices among the given windows (a listing taken before, in its order).
    static std::optional<MirrorWindow> main(const std::vector<MirrorWindow>& windows, const std::string& bundleID,
                                            const std::optional<std::string>& title);
    static std::vector<MirrorWindow> matching(const std::vector<MirrorWindow>& windows, const std::string& app,
                                              const std::optional<std::string>& title);
    // Whether a window of the application is open: one whose class is `bundleID`.
    static bool isRunning(const std::string& bundleID);
    // The icon of the application of the process, from one of its windows, nearest to `side`
    // pixels square (as a PNG); nothing when none of its windows carries one.
    static std::shared_ptr<const images::EncodedImage> appIcon(std::int32_t pid, int side);

    // Throws LaunchError.
    static URL appURL(const std::optional<std::string>& path, const std::optional<std::string>& bundleID);
    // Starts the application without giving it the focus and waits (20 s at most) for its first
    // window. With `relaunch`, running copies are asked to quit first (then made to). Throws
    // LaunchError.
    static rt::Task<MirrorWindow> launch(URL app, bool relaunch);
};

}  // namespace vexo
