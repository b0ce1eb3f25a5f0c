#pragma once

// What the main window's views draw from beyond the chrome models: the host's services they ask,
// and the window's own presentation state (the overlay shown, collapsed sidebar sections, the
// search's answer) that the person changes through them. The views read the observable fields, so
// they are drawn again when these change; `contributions` counts every registration and removal,
// for views that list contributions the chrome models do not carry. Main thread.

#include "Host/ContributionRegistry.h"
#include "Host/HostChrome.h"
#include "Host/HostSearch.h"
#include "Host/Pages.h"
#include "Host/Workspace.h"

#include "Kit/SettingValue.h"
#include "Kit/Threads.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include "UI/NativeView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::host {

class WindowState {
public:
    enum class Overlay { none, commands, search, inbox, settings };

    rt::Observable<Overlay> overlay{Overlay::none};
    // The settings pane shown (a settings contribution's id; empty: the first).
    rt::Observable<std::string> settingsPane;
    // Right-sidebar sections the person folded.
    rt::Observable<std::set<std::string>> collapsedSections;
    // Counts every change of the contributions.
    rt::Observable<std::uint64_t> contributions{0};
    // Counts every change of the workspace's stages, panes and tabs.
    rt::Observable<std::uint64_t> workspace{0};
    // Counts every change of the shared thread list and of the inbox.
    rt::Observable<std::uint64_t> threads{0};
    rt::Observable<std::uint64_t> inbox{0};
    // Counts every change of the application's own settings.
    rt::Observable<std::uint64_t> settings{0};

    // The search: the query last asked, whether its answer is awaited, and the answer.
    rt::Observable<std::string> searched;
    rt::Observable<bool> searching{false};
    rt::Observable<std::uint64_t> answered{0};
    std::vector<SearchGroup> answer;

    // The timeline last asked for, and whether an answer is awaited.
    std::vector<TimelineLine> timeline;
    rt::Observable<bool> timelineLoading{false};
    rt::Observable<std::uint64_t> timelineAnswered{0};

    // What the window tells the person in passing (empty: nothing).
    rt::Observable<std::string> notice;

    // Shows the overlay, or hides it when it is the one shown.
    void toggle(Overlay shown) { overlay.set(overlay.peek() == shown ? Overlay::none : shown); }
};

struct WindowServices {
    std::shared_ptr<ContributionRegistry> registry;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Pages> pages;
    std::shared_ptr<HostChrome> chrome;
    std::shared_ptr<ThreadsAccess> threads;
    std::shared_ptr<WindowState> state;
    rt::MainLoop* loop = nullptr;
    // The view that holds the tabs of a pane.
    std::function<std::shared_ptr<ui::NativeView>(const UUID& pane)> paneView;
    std::function<rt::Task<std::vector<SearchGroup>>(std::string query)> search;
    // The timeline providers' lines since a date.
    std::function<rt::Task<std::vector<TimelineLine>>(Date since)> timeline;
    // The application's own settings (those of plug-in "vexo").
    std::function<std::optional<SettingValue>(const std::string& key)> setting;
    std::function<void(const std::string& key, std::optional<SettingValue> value)> setSetting;
    std::function<void(const std::string& event, const std::string& message)> log;
};

}  // namespace vexo::host
