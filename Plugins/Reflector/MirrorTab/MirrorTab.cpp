// A window tab's controller: start, showing a window, the overlay actions, the mirror's events, the
// title and the once-a-second poll.

#include "MirrorTab/MirrorTab.h"

#include "Mirrors/MirrorServices.h"
#include "MirrorTab/ChooseApp.h"
#include "MirrorTab/MirrorContainer.h"
#include "Model/OverlayActions.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Kit/WindowMirrors.h"
#include "Kit/Workspace.h"

#include <cstdio>

namespace reflector {

using vexo::MirrorWindow;
using Phase = vexo::WindowMirror::Phase;

// Drives one window tab by tying together its saved state, the live model, the container's layers
// and the mirror. Construction and start() are separate steps because start() calls
// weak_from_this(), which works only once a shared_ptr owns the object. After that, changes arrive
// from the overlay actions, from mirror events through handle() and from the timer through poll();
// they are written to model_ or state_ before the container and title are refreshed from them. The
// mirror is made once, for the first window, and later windows retarget it.
std::shared_ptr<MirrorTab> MirrorTab::make(std::shared_ptr<vexo::TabContext> tab, std::shared_ptr<MirrorServices> mirrors) {
    auto controller = std::make_shared<MirrorTab>(Key{}, std::move(tab), std::move(mirrors));
    controller->start();
    return controller;
}

MirrorTab::MirrorTab(Key, std::shared_ptr<vexo::TabContext> tab, std::shared_ptr<MirrorServices> mirrors)
    : tab_(std::move(tab)), mirrors_(std::move(mirrors)), container_(std::make_shared<MirrorContainer>()) {}

std::shared_ptr<vexo::NativeView> MirrorTab::view() const { return container_; }

MirrorWindow MirrorTab::resolve(MirrorServices& mirrors, const MirrorWindow& saved) {
    // The id alone is not enough, since it may now name another application's window. If the saved
    // window was 42 of one application and 42 now belongs to a different one, the search moves on
    // to the saved application's main window.
    if (std::optional<MirrorWindow> current = mirrors.find(saved.windowID); current && current->bundleID == saved.bundleID)
        return *current;
    if (saved.bundleID)
        if (std::optional<MirrorWindow> main = mirrors.main(*saved.bundleID, saved.title)) return *main;
    // The title and bundle id are kept, so the tab can still be named and its application looked
    // up.
    MirrorWindow gone = saved;
    gone.windowID = 0;
    return gone;
}

void MirrorTab::start() {
    // Missing or undecodable state becomes an empty one, and the tab then starts in the picker.
    state_ = MirrorState::decode(tab_->state()).value_or(MirrorState{});
    if (state_.window) state_.window = resolve(*mirrors_, *state_.window);  // kept in memory only
    model_ = std::make_shared<MirrorModel>(state_.window, mirrors_->has(vexo::MirrorGrant::accessibility));

    std::weak_ptr<MirrorTab> weak = weak_from_this();
    // The order must match the fields of OverlayActions: pick, openApp, chooseAnother, cancel. The
    // container ends up holding these functions and the controller holds the container, so strong
    // pointers here would form a cycle that keeps both alive.
    OverlayActions actions{
        [weak](const MirrorWindow& window) {
            if (auto self = weak.lock()) self->show(window, std::nullopt, std::nullopt);
        },
        [weak] {
            if (auto self = weak.lock()) self->openApp();
        },
        [weak] {
            if (auto self = weak.lock()) self->chooseAnother();
        },
        [weak] {
            if (auto self = weak.lock()) self->cancelPicking();
        }};
    container_->build(model_, std::move(actions), mirrors_);
    // Comes after the model and the layers are made, because attach() updates the container from
    // the model.
    if (state_.window) attach(*state_.window);
    container_->update(*model_);
    updateTitle();
    tab_->scope()->interval(1.0, 0.3, [weak] {
        if (auto self = weak.lock()) self->poll();
    });
}

void MirrorTab::attach(const MirrorWindow& window) {
    mirror_ = mirrors_->mirror(*tab_->scope(), window);
    mirror_->observe(*tab_->scope(), [weak = weak_from_this()](const vexo::WindowMirror::Event& event) {
        if (auto self = weak.lock()) self->handle(event);
    });
    container_->setMirror(mirror_->view());
    container_->update(*model_);
}

void MirrorTab::show(const MirrorWindow& window, const std::optional<std::string>& name,
                     const std::optional<std::string>& appPath) {
    state_.window = window;
    if (name) state_.name = name;
    if (appPath) state_.appPath = appPath;
    model_->window.set(window);
    // Set before attach(), whose container update would otherwise still see picking and hide the
    // new mirror view.
    model_->mode.set(MirrorModel::Mode::mirroring);
    if (mirror_) mirror_->retarget(window);
    else attach(window);
    tab_->save(state_.encoded());
    updateTitle();
    container_->update(*model_);
    tab_->scope()->workspace()->revealTab(tab_->tab().id);
    focusMirror();
}

void MirrorTab::focusMirror() {
    if (!mirror_) return;
    // The container may not be in a native window yet, in which case the focus stays where it is.
    if (std::shared_ptr<vexo::ui::NativeWindow> window = container_->window())
        window->makeFirstResponder(mirror_->view().get());
}

// While mirroring, the application is taken from the saved path first and from the window's bundle
// id second. While picking, or when neither gives an application, the person is asked.
void MirrorTab::openApp() {
    std::optional<vexo::URL> app;
    if (model_->mode.peek() == MirrorModel::Mode::mirroring) {
        if (state_.appPath) {
            app = vexo::URL::fileURL(*state_.appPath);
        } else if (state_.window && state_.window->bundleID) {
            try {
                app = mirrors_->appURL(std::nullopt, state_.window->bundleID);
            } catch (const vexo::WindowMirrors::LaunchError&) {
                // No application is known by that id: the person chooses one below.
            }
        }
    }
    if (app) {
        launch(*app);
        return;
    }
    chooseApp(*tab_->scope(), [weak = weak_from_this()](std::optional<vexo::URL> chosen) {
        if (auto self = weak.lock(); self && chosen) self->launch(*chosen);
    });
}

void MirrorTab::launch(vexo::URL app) {
    tab_->scope()->task([weak = weak_from_this(), app]() -> vexo::rt::Task<void> {
        std::shared_ptr<MirrorServices> mirrors;
        // Only the services are held across the wait. The controller is locked again afterwards,
        // so a tab that closes during the launch can be freed and the window that arrives is
        // dropped.
        if (auto self = weak.lock()) mirrors = self->mirrors_;
        if (!mirrors) co_return;
        try {
            vexo::rt::Task<MirrorWindow> launching = mirrors->launch(app, false);
            MirrorWindow window = co_await std::move(launching);
            if (auto self = weak.lock()) self->show(window, std::nullopt, app.path());
        } catch (const vexo::WindowMirrors::LaunchError& error) {
            if (auto self = weak.lock()) self->tab_->scope()->log("mirror.open_app", error.description());
        }
    });
}

void MirrorTab::chooseAnother() {
    model_->mode.set(MirrorModel::Mode::picking);
    container_->update(*model_);
    updateTitle();
}

void MirrorTab::cancelPicking() {
    // With no earlier window there is nothing to return to, so cancelling closes the tab.
    if (!state_.window) {
        tab_->scope()->workspace()->closeTab(tab_->tab().id);
        return;
    }
    model_->mode.set(MirrorModel::Mode::mirroring);
    container_->update(*model_);
    updateTitle();
    focusMirror();
}

void MirrorTab::handle(const vexo::WindowMirror::Event& event) {
    if (const MirrorWindow* window = std::get_if<MirrorWindow>(&event.value)) {
        // Worked out before state_ is overwritten below. Only a new id or title causes a save; a
        // change in other fields updates the model and the state in memory without writing to the
        // host.
        const bool worthSaving = !state_.window || state_.window->windowID != window->windowID ||
                                 state_.window->title != window->title;
        model_->window.set(*window);
        state_.window = *window;
        if (worthSaving) tab_->save(state_.encoded());
        updateTitle();
        return;
    }
    // An event that is not a window must hold a phase; std::get would throw otherwise.
    const Phase phase = std::get<Phase>(event.value);
    model_->phase.set(phase);
    container_->update(*model_);
    if (phase == Phase::lost || phase == Phase::streaming) updateTitle();
}

// A fixed name wins in both modes. Without one, the window's title is used only while mirroring,
// and the picker goes by the plain "Window".
void MirrorTab::updateTitle() {
    std::string title = "Window";
    if (state_.name) {
        title = *state_.name;
    } else if (model_->mode.peek() == MirrorModel::Mode::mirroring && model_->window.peek()) {
        title = model_->window.peek()->displayTitle();
        if (model_->phase.peek() == Phase::lost) title += " (window closed, waiting)";
    }
    tab_->setTitle(title);
}

void MirrorTab::poll() {
    ++polls_;
    // At one poll a second this logs about every 30 seconds, first on the 30th poll, and only if
    // the mirror is streaming at that moment.
    if (polls_ % 30 == 0 && model_->phase.peek() == Phase::streaming) logStats();
    // The grant is checked only until it is found; the update then takes the bar away and gives
    // its room back to the mirror.
    if (!model_->canType.peek() && mirrors_->has(vexo::MirrorGrant::accessibility)) {
        model_->canType.set(true);
        container_->update(*model_);
    }
    const std::optional<MirrorWindow>& window = model_->window.peek();
    // Asked only for a lost window, since the cover's closed-window state is what shows the
    // answer.
    if (model_->phase.peek() == Phase::lost && window && window->bundleID)
        model_->appRunning.set(mirrors_->isRunning(*window->bundleID));
}

void MirrorTab::logStats() {
    if (!mirror_) return;
    const vexo::WindowMirror::Stats stats = mirror_->stats();
    const double fps = stats.fps(vexo::MainThread::loop().clock().monotonicNow());
    char numbers[160];
    // snprintf cuts the text off at the buffer's size. The window's title, which can be of any
    // length, is joined on outside the buffer.
    std::snprintf(numbers, sizeof numbers, ": %lld frames, %.1f fps, latency mean %.1f ms max %.1f ms",
                  static_cast<long long>(stats.frames), fps, stats.meanLatency, stats.maxLatency);
    tab_->scope()->log("mirror.stats", mirror_->target().displayTitle() + numbers);
}

}  // namespace reflector
