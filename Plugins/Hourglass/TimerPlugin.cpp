// The timer plug-in's restore, activation and hand-off.

#include "TimerPlugin.h"

#include "Views/CountdownWidget.h"
#include "Views/TabBadge.h"
#include "Views/TimerPanel.h"

#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"
#include "Kit/TabInfo.h"
#include "Kit/Workspace.h"

namespace vexo::hourglass {

namespace {

// The `save` hook and `restore` share this key; if they differed, a saved timer would not be found
// again.
constexpr const char* storageKey = "countdown";
constexpr const char* defaultSound = "Glass";

// The hooks live inside the model, and callbacks registered on the scope hold the model, so they
// refer to the scope weakly to avoid a cycle. Storage and settings are captured directly, so
// saving does not depend on the scope still being there.
Countdown::Hooks hooksOf(const std::shared_ptr<PluginScope>& scope) {
    std::weak_ptr<PluginScope> weak = scope;
    return {
        .save = [storage = scope->storage()](const std::optional<CountdownSaved>& state) {
            // The host keeps a value it could not write and writes it with the next change.
            storage->set(state, storageKey);
        },
        .sound = [settings = scope->settings()] { return settings->string("sound").value_or(defaultSound); },
        .play = [weak](const std::string& name) {
            // With the scope gone this reports false, and the model then turns to `beep`, which
            // does nothing in that case either.
            auto live = weak.lock();
            return live && live->playSound(name);
        },
        .beep = [weak] {
            if (auto live = weak.lock()) live->beep();
        },
        .ask = [weak](ui::Alert alert, std::function<void(ui::AlertAnswer)> done) {
            if (auto live = weak.lock()) showAlert(*live, std::move(alert), std::move(done));
        },
    };
}

}  // namespace

std::optional<CountdownSaved> TimerPlugin::restore(PluginScope& scope) {
    // The handed-off state is tried first. A decoding failure does not end the restore; it falls
    // through to storage.
    if (const std::optional<Data>& handed = scope.handedOff()) {
        try {
            return decodeJSON<CountdownSaved>(*handed);
        } catch (const DecodingError&) {
            // Unreadable or the JSON null: the stored copy is read instead.
        }
    }
    return scope.storage()->value<CountdownSaved>(storageKey);
}

void TimerPlugin::activate(std::shared_ptr<PluginScope> scope) {
    // The model comes first because everything registered below captures it. `restore` has to read
    // the stored value before `make` runs, since `make` may already save.
    auto countdown = Countdown::make(restore(*scope), hooksOf(scope));
    countdown_ = countdown;
    // Views and commands hold the model strongly and may outlast the scope's disposal, so the
    // alarm is disarmed here and not left to the destructor.
    scope->onDispose([countdown] { countdown->stop(); });
    // The stored end does not move when the clock does; only the alarm is armed again for it, or
    // for the next turn if the new time is already past it.
    scope->onClockChange([countdown] { countdown->schedule(); });

    scope->toolbarItem("widget", "Timer", 0, PluginView([countdown] { return ui::View(CountdownWidget{countdown}); }));

    std::shared_ptr<WorkspaceAccess> workspace = scope->workspace();
    // The tab type is registered under its short name, but tabs are compared and opened by the
    // qualified one, so both lambdas below capture this string.
    const std::string panelType = scope->qualify("panel");
    scope->tabType("panel", "Timer", "timer", true, false, [countdown](const std::shared_ptr<TabContext>&) {
        return PluginView([countdown] { return ui::View(TimerPanel{countdown}); });
    });
    scope->tabDecoration("remaining", 0, [countdown, panelType](const TabInfo& tab) -> std::optional<PluginView> {
        // The decoration is asked about tabs of other types too; those get no badge.
        if (tab.type != panelType) return std::nullopt;
        return PluginView([countdown] { return ui::View(TabBadge{countdown}); });
    });

    scope->command("start", "Start Timer\u2026", std::nullopt, std::nullopt, {}, [countdown] { countdown->askCustom(); });
    // One command serves both directions. Without a timer, or with a fired one, it reaches
    // `pause`, which then does nothing.
    scope->command("pauseResume", "Pause or Resume Timer", std::nullopt, std::nullopt, {}, [countdown] {
        if (countdown->paused())
            countdown->resume();
        else
            countdown->pause();
    });
    scope->command("addFive", "Add 5 Minutes to Timer", std::nullopt, std::nullopt, {}, [countdown] { countdown->add(5); });
    scope->command("cancel", "Cancel Timer", std::nullopt, std::nullopt, {}, [countdown] { countdown->cancel(); });
    scope->command("open", "Show Timer", std::nullopt, std::nullopt, {}, [workspace, panelType] {
        // An existing panel is brought forward; a new one opens in the focused pane only when
        // `revealTab` returns false.
        if (!workspace->revealTab(panelType)) workspace->openTab(panelType, std::nullopt, TabPlacement::focusedPane);
    });
}

std::optional<Data> TimerPlugin::handOff() {
    if (!countdown_) return std::nullopt;
    try {
        // Without a timer this encodes the JSON null, which the next instance's `restore` does not
        // accept as a state, so it reads the stored copy instead.
        return encodeJSON(countdown_->saved());
    } catch (const EncodingError&) {
        // A state that cannot be encoded is handed over as nothing, which also sends the next
        // instance to the stored copy.
        return std::nullopt;
    }
}

}  // namespace vexo::hourglass
