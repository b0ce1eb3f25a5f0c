// The scope's services: repeating timers, wall-clock alarms, notification observers, tasks,
// logging, the application's own settings, URLs, and the host's services reached through it.

#include "Kit/PluginScope.h"

#include "Kit/MainThread.h"

#include "Runtime/Cancellation.h"

namespace vexo {

namespace {

// One `at` call: fires once when the wall clock reaches its date, or never once stopped. The
// loop's wall-clock alarm already looks at the clock again after clock changes and wake-ups.
class Alarm : public std::enable_shared_from_this<Alarm> {
public:
    Alarm(Date date, std::function<void()> fire) : date_(date), fire_(std::move(fire)) {}

    // Runs the action if the date has come; otherwise asks the loop to call check again at that
    // date. The clock is read on every call, so being called early only sets the timer anew.
    void check() {
        if (!fire_) return;
        cancelTimer();
        rt::MainLoop& loop = MainThread::loop();
        if (loop.clock().wallNow() >= date_) {
            // Moved out before the call because the action may dispose the scope, which calls stop
            // and would clear the function while it runs. It also ensures a single firing.
            std::function<void()> action = std::move(fire_);
            stop();
            action();
            return;
        }
        // The loop holds the alarm weakly; the scope's clean-up is what keeps a waiting alarm
        // alive.
        timer_ = loop.at(date_, [weak = weak_from_this()] {
            if (auto alarm = weak.lock()) alarm->check();
        });
    }

    // With fire_ empty, any later check returns at once.
    void stop() {
        fire_ = nullptr;
        cancelTimer();
    }

private:
    void cancelTimer() {
        // timer_ is emptied before the cancel function runs, so that function is called once at
        // most.
        if (timer_) std::exchange(timer_, nullptr)();
    }

    Date date_;
    std::function<void()> fire_;
    Off timer_;
};

}  // namespace

// The second number is accepted but not used.
void PluginScope::interval(double seconds, double, std::function<void()> fire) {
    if (isDisposed_) return;
    onDispose(MainThread::loop().every(rt::fromSeconds(seconds), std::move(fire)));
}

void PluginScope::at(Date date, std::function<void()> fire) {
    auto alarm = std::make_shared<Alarm>(date, std::move(fire));
    // A stopped alarm does nothing in the check below, so a disposed scope never fires, even for a
    // past date.
    if (isDisposed_) alarm->stop();
    else onDispose([alarm] { alarm->stop(); });
    // A date already reached fires here, before at returns.
    alarm->check();
}

void PluginScope::onClockChange(std::function<void()> handler) {
    if (isDisposed_) return;
    onDispose(MainThread::loop().onClockSet(std::move(handler)));
}

void PluginScope::on(const std::string& name, const std::shared_ptr<NotificationCenter>& center,
                     const void* object, std::function<void(const Notification&)> handler) {
    // On a disposed scope the observer is added and then removed at once by onDispose.
    onDispose(center->addObserver(name, object, std::move(handler)));
}

void PluginScope::task(std::function<rt::Task<void>()> body) {
    rt::CancellationSource source;
    // The body lives in the task's frame, so the coroutine it makes outlives no capture of it.
    auto run = [](std::function<rt::Task<void>()> body) -> rt::Task<void> { co_await body(); };
    // Held weakly so that a long task does not keep the host alive. The completion handler does
    // not capture the scope either.
    std::weak_ptr<PluginHost> host = host_;
    rt::spawn(MainThread::loop(), run(std::move(body)), source.token(),
              [host, pluginID = pluginID_](std::exception_ptr error) {
                  if (!error) return;
                  try {
                      // Rethrown to sort it by type. Cancellation is the normal end of a task
                      // whose scope was disposed, so it is not logged.
                      std::rethrow_exception(error);
                  } catch (const rt::CancelledError&) {
                  } catch (const std::exception& failure) {
                      if (auto live = host.lock()) live->log(pluginID, "task.failed", failure.what());
                  } catch (...) {
                      if (auto live = host.lock()) live->log(pluginID, "task.failed", "an unknown error");
                  }
              });
    // The copied source refers to the same cancellation state as the token given to the task. On a
    // disposed scope the cancel follows right after the spawn.
    onDispose([source] { source.cancel(); });
}

void PluginScope::log(const std::string& event, const std::string& message) { host_->log(pluginID_, event, message); }

std::optional<SettingValue> PluginScope::coreSetting(const std::string& key) {
    static constexpr std::string_view prefix = "vexo.";
    // Keys without the prefix give no value. "vexo.theme" is read as the key "theme" of the owner
    // "vexo".
    if (!key.starts_with(prefix)) return std::nullopt;
    return host_->setting("vexo", key.substr(prefix.size()));
}

void PluginScope::onCoreSettingChange(std::function<void(const std::string& key)> handler) {
    onDispose(host_->observeSettings("vexo", [handler = std::move(handler)](const std::string& key) {
        // Puts the prefix back, so the handler can pass the key straight to coreSetting.
        handler("vexo." + key);
    }));
}

// For the plug-in "notes", the path "open/1" gives the host's scheme followed by
// "://notes/open/1", so the path needs no leading slash.
URL PluginScope::url(const std::string& path) { return URL(host_->urlScheme() + "://" + pluginID_ + "/" + path); }

void PluginScope::showSettings() { host_->showSettings(pluginID_); }

void PluginScope::refreshAppearance() { host_->refreshAppearance(); }

// A disposed scope returns false without asking the host.
bool PluginScope::playSound(const std::string& name) { return !isDisposed_ && host_->playSound(name); }

void PluginScope::beep() {
    if (!isDisposed_) host_->beep();
}

void PluginScope::refuse(const std::string& why) {
    // Keeps a callback that arrives after disposal from beeping or showing a notice.
    if (isDisposed_) return;
    host_->beep();
    host_->notice(pluginID_, why);
}

std::shared_ptr<WorkspaceAccess> PluginScope::workspace() { return host_->workspace(); }

void PluginScope::onFocusedTabChange(std::function<void(const std::optional<TabInfo>&)> handler) {
    // The observation ends with this scope, as do those for pages and machine load below.
    onDispose(host_->workspace()->observeFocusedTab(std::move(handler)));
}

std::shared_ptr<PagesAccess> PluginScope::pages() { return host_->pages(); }

void PluginScope::onPageChange(std::function<void(const std::string& id)> handler) {
    onDispose(host_->pages()->observe(std::move(handler)));
}

std::shared_ptr<ModelsAccess> PluginScope::models() { return host_->models(); }

void PluginScope::onMachineLoad(std::function<void(const MachineLoadSample&)> handler) {
    onDispose(host_->observeMachineLoad(std::move(handler)));
}

}  // namespace vexo
