/*
 * Tests fill the public lists and maps, the code under test reads them through the service
 * overrides, and what it asks for is recorded for the test to check. ScriptedMirrors hands out one
 * ScriptedMirror per mirror() call and keeps a reference to it, so a test can reach the mirror
 * that a tab is using. Events run the other way: the test calls send() or phase() on that mirror,
 * which passes them to the handlers registered with observe(). Scope disposal ends both links,
 * removing a scope's handlers and marking its mirror as torn down.
 */
#pragma once

// A scripted stand-in for the window services: the listing and the windows on screen are what the
// test sets, grants can be withheld, launches answer from a table (and are recorded), and each
// mirror is a scripted one whose phases and window changes the test sends. Main thread.

#include "Mirrors/MirrorServices.h"

#include "Kit/PluginScope.h"
#include "Kit/WindowMirrors.h"

#include "UI/NativeView.h"

#include <filesystem>
#include <map>
#include <set>

namespace reflector::testing {

// The bundle id comes late here so that it can be left out, though MirrorWindow takes it before
// the app name. Sizes are doubles, so a test can pass a fractional one such as 1280.7.
inline vexo::MirrorWindow windowOf(std::uint32_t id, std::int32_t pid, std::string app, std::string title,
                                   std::optional<std::string> bundleID = std::nullopt, double width = 800, double height = 600) {
    return vexo::MirrorWindow{id, pid, std::move(bundleID), std::move(app), std::move(title), {{0, 0}, {width, height}}};
}

class ScriptedMirror final : public LiveMirror {
public:
    explicit ScriptedMirror(vexo::MirrorWindow target) : target_(std::move(target)) {}

    vexo::MirrorWindow target() const override { return target_; }
    vexo::WindowMirror::Stats stats() const override { return stats_; }
    std::shared_ptr<vexo::NativeView> view() const override { return view_; }
    // The disposal callback holds a plain pointer to this mirror, so the mirror must still exist
    // when the scope is disposed. The list in ScriptedMirrors keeps it alive for that.
    void observe(vexo::PluginScope& scope, std::function<void(const vexo::WindowMirror::Event&)> handler) override {
        const int id = ++next_;
        handlers_[id] = std::move(handler);
        scope.onDispose([this, id] { handlers_.erase(id); });
    }
    // Repeated retargets to the same window are recorded too, so a test can count the calls as
    // well as check the last target.
    void retarget(const vexo::MirrorWindow& window) override {
        target_ = window;
        retargets.push_back(window);
    }

    void send(const vexo::WindowMirror::Event& event) {
        // Handlers run from a copy because one of them may dispose its scope, which erases its
        // entry from handlers_ and would break the loop. A handler removed during a send is
        // therefore still called for that event.
        auto handlers = handlers_;
        for (auto& [id, handler] : handlers) handler(event);
    }
    void phase(vexo::WindowMirror::Phase phase) { send({phase}); }
    std::size_t observers() const { return handlers_.size(); }

    std::vector<vexo::MirrorWindow> retargets;
    vexo::WindowMirror::Stats stats_;
    // Set when the scope passed to ScriptedMirrors::mirror() is disposed.
    bool tornDown = false;

private:
    // A view that can take the keyboard focus, as the mirror's own does.
    struct FocusableView : vexo::NativeView {
        bool acceptsFirstResponder() const override { return true; }
    };
    vexo::MirrorWindow target_;
    std::shared_ptr<vexo::NativeView> view_ = std::make_shared<FocusableView>();
    std::map<int, std::function<void(const vexo::WindowMirror::Event&)>> handlers_;
    // Raised before use and never lowered, so ids start at 1 and a late disposal can't erase a
    // newer handler.
    int next_ = 0;
};

class ScriptedMirrors final : public MirrorServices {
public:
    struct Launch {
        std::string path;
        bool relaunch = false;
    };

    std::vector<vexo::MirrorWindow> windows;         // the listing, front to back
    std::vector<vexo::MirrorWindow> offList;         // on screen but not in the listing (found by id only)
    // Empty by default, so each grant is held until a test withholds it.
    std::set<vexo::MirrorGrant> withheld;
    std::set<std::string> running;                   // bundle ids of running applications
    std::map<std::string, std::string> installed;    // bundle id to application path
    std::map<std::string, vexo::MirrorWindow> launchAnswers;  // by path; others fail
    std::vector<Launch> launches;
    std::vector<std::shared_ptr<ScriptedMirror>> mirrors;
    std::vector<std::string> requests;               // request / openSettings / relaunch, in order

    std::vector<vexo::MirrorWindow> list() override { return windows; }
    // The listing is searched before offList, and id 0 finds nothing even if a scripted window
    // carries it.
    std::optional<vexo::MirrorWindow> find(std::uint32_t windowID) override {
        for (const auto* set : {&windows, &offList})
            for (const vexo::MirrorWindow& window : *set)
                if (window.windowID == windowID && windowID != 0) return window;
        return std::nullopt;
    }
    bool has(vexo::MirrorGrant grant) override { return !withheld.contains(grant); }
    void request(vexo::MirrorGrant grant) override { requests.push_back("request " + std::string(toString(grant))); }
    void openSettings(vexo::MirrorGrant grant) override { requests.push_back("settings " + std::string(toString(grant))); }
    void relaunchApp() override { requests.push_back("relaunch"); }
    bool isRunning(const std::string& bundleID) override { return running.contains(bundleID); }
    std::shared_ptr<const vexo::images::EncodedImage> appIcon(std::int32_t, int) override { return nullptr; }
    // A path wins over a bundle id, and a path that doesn't exist throws without falling back to
    // the bundle id. A path from the installed table isn't checked on disk, so a test can resolve
    // an app whose launch then fails.
    vexo::URL appURL(const std::optional<std::string>& path, const std::optional<std::string>& bundleID) override {
        if (path) {
            if (std::filesystem::exists(*path)) return vexo::URL::fileURL(*path);
            throw vexo::WindowMirrors::LaunchError("no app at " + *path);
        }
        if (bundleID) {
            if (auto found = installed.find(*bundleID); found != installed.end()) return vexo::URL::fileURL(found->second);
            throw vexo::WindowMirrors::LaunchError("no app with bundle id " + *bundleID);
        }
        throw vexo::WindowMirrors::LaunchError("pass path or bundle_id");
    }
    // The launch is recorded before its answer is looked up, so failed launches are in the list as
    // well. As this is a coroutine, the error travels in the returned task.
    vexo::rt::Task<vexo::MirrorWindow> launch(vexo::URL app, bool relaunch) override {
        launches.push_back({app.path(), relaunch});
        auto found = launchAnswers.find(app.path());
        if (found == launchAnswers.end()) throw vexo::WindowMirrors::LaunchError("couldn't launch " + app.path() + ": scripted");
        co_return found->second;
    }
    std::shared_ptr<LiveMirror> mirror(vexo::PluginScope& scope, const vexo::MirrorWindow& window) override {
        auto made = std::make_shared<ScriptedMirror>(window);
        mirrors.push_back(made);
        scope.onDispose([made] { made->tornDown = true; });
        return made;
    }
};

}  // namespace reflector::testing
