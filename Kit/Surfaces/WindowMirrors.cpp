// The mirrorable windows of the X server, the grants, and relaunching this application.

#include "Kit/WindowMirrors.h"

#include "Kit/MainThread.h"

#include "Base/Json.h"
#include "Base/UserDefaults.h"
#include "Base/UserFolders.h"
#include "Images/Bitmap.h"
#include "Images/EncodedImage.h"
#include "Runtime/Sleep.h"
#include "UI/Services/Application.h"
#include "Windows/WindowServer.h"

#include <unistd.h>

#include <algorithm>

namespace vexo {

namespace {

// Turns the window server's records into MirrorWindow values and answers lookups over them.
// Callers reach a window by id through find, by class through main, or by loose text through
// matching; the last two start from list unless handed a vector, and that overload works on the
// given windows alone. Nothing is cached here, so each lookup asks the server afresh and a result
// is a snapshot that can go stale. Without a server the lookups come back empty, null or false
// instead of throwing.
MirrorWindow mirrorWindowOf(const windows::WindowInfo& info) {
    MirrorWindow window;
    window.windowID = info.id;
    window.pid = info.pid;
    if (!info.wmClass.empty()) window.bundleID = info.wmClass;
    window.appName = !info.processName.empty() ? info.processName : !info.wmClass.empty() ? info.wmClass : "?";
    window.title = info.title;
    window.frame = {{info.frame.x, info.frame.y}, {info.frame.width, info.frame.height}};
    return window;
}

std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Substring search under which an empty needle is never found.
bool containsText(const std::string& haystack, const std::string& needle) {
    return !needle.empty() && haystack.find(needle) != std::string::npos;
}

}  // namespace

WindowMirrors::LaunchError::~LaunchError() = default;

bool WindowMirrors::grantsApply() { return false; }

// Holds for every grant, in step with grantsApply being false.
bool WindowMirrors::has(MirrorGrant) { return true; }

// The key ends in the grant's case name, for example "vexo.mirrors.asked.screenRecording", so
// renaming a case in toString loses the remembered answer.
void WindowMirrors::request(MirrorGrant grant) {
    // There is no prompt to show here: the grant is held. Asking is remembered all the same.
    base::UserDefaults::standard().set("vexo.mirrors.asked." + std::string(toString(grant)), base::Json(true));
}

void WindowMirrors::openSettings(MirrorGrant) {
    // No settings pane guards these grants on this system.
}

void WindowMirrors::relaunchApp() { ui::Application::shared().relaunch(); }

std::vector<MirrorWindow> WindowMirrors::list() {
    std::shared_ptr<windows::WindowServer> server = windows::WindowServer::shared();
    if (!server) return {};
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    std::vector<MirrorWindow> windows;
    for (const windows::WindowInfo& info : server->list()) {
        // Drops this process's own windows and small ones: 99 by 500 is left out, 100 by 60 stays.
        // launch polls this list too, so a program showing only smaller windows counts there as
        // showing none.
        if (info.pid == self || info.frame.width < 100 || info.frame.height < 60) continue;
        windows.push_back(mirrorWindowOf(info));
    }
    return windows;
}

std::optional<MirrorWindow> WindowMirrors::find(std::uint32_t windowID) {
    std::shared_ptr<windows::WindowServer> server = windows::WindowServer::shared();
    if (!server || windowID == 0) return std::nullopt;
    std::optional<windows::WindowInfo> info = server->info(windowID);
    // Unlike list, this sets no minimum size and accepts this process's own windows, but the
    // window must be viewable and have a known process.
    if (!info || !info->viewable || info->pid <= 0) return std::nullopt;
    return mirrorWindowOf(*info);
}

std::optional<MirrorWindow> WindowMirrors::main(const std::string& bundleID, const std::optional<std::string>& title) {
    return main(list(), bundleID, title);
}

std::optional<MirrorWindow> WindowMirrors::main(const std::vector<MirrorWindow>& windows, const std::string& bundleID,
                                                const std::optional<std::string>& title) {
    std::vector<MirrorWindow> candidates = windows;
    // An absent bundleID compares unequal to every string, so windows without a class drop out
    // even when the requested id is empty.
    std::erase_if(candidates, [&](const MirrorWindow& window) { return window.bundleID != bundleID; });
    // The title is a preference, not a filter: the first exact, case-sensitive match wins, and
    // without one the choice falls through to the largest window.
    if (title && !title->empty())
        for (const MirrorWindow& window : candidates)
            if (window.title == *title) return window;
    // Points into candidates, which must stay unchanged until the copy is returned. The comparison
    // is strict, so of two windows with equal area the earlier one is kept.
    const MirrorWindow* largest = nullptr;
    for (const MirrorWindow& window : candidates)
        if (!largest || window.frame.size.width * window.frame.size.height >
                            largest->frame.size.width * largest->frame.size.height)
            largest = &window;
    if (!largest) return std::nullopt;
    return *largest;
}

bool WindowMirrors::isRunning(const std::string& bundleID) {
    std::shared_ptr<windows::WindowServer> server = windows::WindowServer::shared();
    if (!server || bundleID.empty()) return false;
    // Reads the server's list directly, so windows that list() filters out, small ones or our own,
    // still count as running.
    return std::ranges::any_of(server->list(), [&](const windows::WindowInfo& info) { return info.wmClass == bundleID; });
}

std::shared_ptr<const images::EncodedImage> WindowMirrors::appIcon(std::int32_t pid, int side) {
    std::shared_ptr<windows::WindowServer> server = windows::WindowServer::shared();
    if (!server || pid <= 0) return nullptr;
    for (const windows::WindowInfo& info : server->list()) {
        if (info.pid != pid) continue;
        std::optional<windows::WindowIcon> icon = server->icon(info.id, side);
        // A window without an icon, or whose icon fails to encode, doesn't end the search; the
        // process's next window is tried.
        if (!icon) continue;
        std::optional<std::vector<std::uint8_t>> png = images::encodePNG({icon->width, icon->height, std::move(icon->rgba)});
        if (png) return std::make_shared<const images::EncodedImage>(images::EncodedImage{"image/png", std::move(*png), icon->width, icon->height});
    }
    return nullptr;
}

std::vector<MirrorWindow> WindowMirrors::matching(const std::string& app, const std::optional<std::string>& title) {
    return matching(list(), app, title);
}

std::vector<MirrorWindow> WindowMirrors::matching(const std::vector<MirrorWindow>& windows, const std::string& app,
                                                  const std::optional<std::string>& title) {
    std::string appQuery = lowered(app);
    // An absent title accepts any window, whereas an empty one rejects all, since containsText
    // never finds an empty needle.
    std::optional<std::string> titleQuery = title ? std::optional(lowered(*title)) : std::nullopt;
    std::vector<MirrorWindow> found;
    for (const MirrorWindow& window : windows) {
        // The name matches on any part, the class only as a whole: "fire" finds an app named
        // "Firefox", but not one through a class "firefox" alone. An empty query matches nothing.
        bool appMatches = containsText(lowered(window.appName), appQuery) ||
                          (window.bundleID && lowered(*window.bundleID) == appQuery && !appQuery.empty());
        if (!appMatches) continue;
        if (titleQuery && !containsText(lowered(window.title), *titleQuery)) continue;
        found.push_back(window);
    }
    return found;
}

}  // namespace vexo
