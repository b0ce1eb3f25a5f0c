// The main window: the window view, and placing the tabs' views in their panes.

#include "Host/MainWindow.h"

#include "Window/WindowViews.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Notify.h"

#include "UI/WindowList.h"

#include <algorithm>

namespace vexo::host {

namespace {

constexpr double windowWidth = 1280;
constexpr double windowHeight = 800;

// The first shown view, depth first, that takes the keyboard.
ui::NativeView* firstFocusable(ui::NativeView& view) {
    if (view.isHidden()) return nullptr;
    if (view.acceptsFirstResponder()) return &view;
    for (const auto& subview : view.subviews())
        if (ui::NativeView* found = firstFocusable(*subview)) return found;
    return nullptr;
}

}  // namespace

std::shared_ptr<MainWindow> MainWindow::make(rt::MainLoop& loop, Services services) {
    auto window = std::make_shared<MainWindow>(Key{}, loop, std::move(services));
    window->start();
    return window;
}

MainWindow::MainWindow(Key, rt::MainLoop& loop, Services services)
    : loop_(loop), services_(std::move(services)), state_(std::make_shared<WindowState>()) {}

MainWindow::~MainWindow() {
    for (rt::Off& off : observations_) off();
    if (noticeTimer_) noticeTimer_();
    if (window_) ui::WindowList::shared().remove(*window_);
}

void MainWindow::start() {
    std::weak_ptr<MainWindow> weak = weak_from_this();
    windowServices_ = std::make_unique<WindowServices>(WindowServices{
        .registry = services_.registry,
        .workspace = services_.workspace,
        .pages = services_.pages,
        .chrome = services_.chrome,
        .threads = services_.threads,
        .state = state_,
        .loop = &loop_,
        .paneView = [weak](const UUID& pane) -> std::shared_ptr<ui::NativeView> {
            auto self = weak.lock();
            return self ? self->paneView(pane) : std::make_shared<ui::NativeView>();
        },
        .search = services_.search,
        .timeline = services_.timeline,
        .setting = services_.setting,
        .setSetting = services_.setSetting,
        .log = services_.log,
    });
    window_ = ui::NativeWindow::make({{0, 0}, {windowWidth, windowHeight}});
    window_->identifier = std::string(identifier);
    window_->title = std::string(appTitle);
    content_ = std::make_shared<ui::NativeView>();
    window_->setContentView(content_);
    chrome_ = std::make_shared<PluginHostingView>(withVEXOAppearance(WindowView{*windowServices_}));
    chrome_->setFrame({{0, 0}, {windowWidth, windowHeight}});
    content_->addSubview(chrome_);

    // The window view is evaluated once per turn of the loop after something it shows changed.
    observations_.push_back(chrome_->onNeedsUpdate([weak] {
        auto self = weak.lock();
        if (!self || self->updateScheduled_) return;
        self->updateScheduled_ = true;
        self->loop_.post([weak] {
            auto live = weak.lock();
            if (!live) return;
            live->updateScheduled_ = false;
            live->chrome_->update();
            // A pane that had no tab shows its tabs' views from this update on.
            live->focusPlaced();
        });
    }));
    auto count = [](rt::Observable<std::uint64_t>& counter) { counter.set(counter.peek() + 1); };
    observations_.push_back(services_.workspace->observeChanges([weak, count] {
        auto self = weak.lock();
        if (!self) return;
        count(self->state_->workspace);
        self->placeTabs();
    }));
    observations_.push_back(services_.registry->observe([weak, count](const ContributionRegistry::Entry&, ContributionRegistry::Change) {
        if (auto self = weak.lock()) count(self->state_->contributions);
    }));
    if (services_.threads)
        observations_.push_back(services_.threads->observe([weak, count] {
            if (auto self = weak.lock()) count(self->state_->threads);
        }));
    observations_.push_back(Inbox::shared()->observe([weak, count] {
        if (auto self = weak.lock()) count(self->state_->inbox);
    }));
    if (services_.observeSettings)
        observations_.push_back(services_.observeSettings([weak, count](const std::string&) {
            if (auto self = weak.lock()) count(self->state_->settings);
        }));
    // The window's title is the toolbar's: the focused tab's on the stage, else the page's.
    if (services_.chrome) {
        auto retitle = [weak] {
            auto self = weak.lock();
            if (!self) return;
            const std::string& title = self->services_.chrome->toolbar().title.peek();
            self->window_->title = title.empty() ? std::string(appTitle) : title;
        };
        observations_.push_back(services_.chrome->toolbar().title.onChange(retitle));
        retitle();
    }
    placeTabs();
    // Shown from the start: the front serves it, and plug-ins look for the visible main window.
    window_->makeKeyAndOrderFront();
    ui::WindowList::shared().add(window_);
}

std::shared_ptr<ui::NativeView> MainWindow::tabView(const UUID& tab) const {
    auto found = placed_.find(tab);
    if (found == placed_.end() || !found->second.view || found->second.view->isHidden()) return nullptr;
    return found->second.view;
}

std::shared_ptr<ui::NativeView> MainWindow::paneView(const UUID& pane) {
    std::shared_ptr<ui::NativeView>& view = paneViews_[pane];
    if (!view) view = std::make_shared<ui::NativeView>();
    return view;
}

void MainWindow::showNotice(std::string text) {
    if (noticeTimer_) noticeTimer_();
    state_->notice.set(std::move(text));
    noticeTimer_ = loop_.after(noticeTime, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->noticeTimer_ = nullptr;
            self->state_->notice.set("");
        }
    });
}

void MainWindow::placeTabs() {
    // Making a tab's view runs plug-in code, which may change the workspace: such a change places
    // the tabs again once this pass is over.
    if (placing_) {
        placeAgain_ = true;
        return;
    }
    placing_ = true;
    do {
        placeAgain_ = false;
        placeOnce();
    } while (placeAgain_);
    placing_ = false;
}

void MainWindow::placeOnce() {
    Workspace& workspace = *services_.workspace;
    const Workspace::Stage& stage = workspace.focusedStage();
    std::vector<UUID> shown;
    std::vector<UUID> placedNow;
    for (const Workspace::Pane& pane : stage.panes) {
        if (!pane.selected) continue;
        const Workspace::Tab* tab = workspace.tab(*pane.selected);
        if (!tab || !tab->view || !tab->view->make) continue;
        Placed& place = placed_[tab->info.id];
        if (!place.view || place.typeSerial != tab->typeSerial) {
            if (place.view) place.view->removeFromSuperview();
            try {
                place.view = tab->view->makeNSView(PluginView::Sizing::fill);
            } catch (const std::exception&) {
                place.view = nullptr;  // a plug-in's view that cannot be made leaves the pane empty
            }
            place.typeSerial = tab->typeSerial;
            if (!place.view) continue;
            placedNow.push_back(tab->info.id);
            if (pane.id == stage.focusedPane) focusDue_ = place.view;
        }
        std::shared_ptr<ui::NativeView> holder = paneView(pane.id);
        if (place.view->superview() != holder.get()) holder->addSubview(place.view);
        place.view->setHidden(false);
        shown.push_back(tab->info.id);
    }
    // A view goes with its tab, and with its tab's binding: an unloaded plug-in's view (which
    // holds its tab's context, and so the plug-in's scope) is not kept.
    for (auto it = placed_.begin(); it != placed_.end();) {
        const Workspace::Tab* tab = workspace.tab(it->first);
        if (!tab || !tab->view || tab->typeSerial != it->second.typeSerial || !it->second.view) {
            if (it->second.view) it->second.view->removeFromSuperview();
            it = placed_.erase(it);
            continue;
        }
        if (std::ranges::find(shown, it->first) == shown.end()) it->second.view->setHidden(true);
        ++it;
    }
    // Panes that went take their views with them.
    std::erase_if(paneViews_, [&](const auto& entry) {
        for (const Workspace::Stage& any : workspace.stages())
            for (const Workspace::Pane& pane : any.panes)
                if (pane.id == entry.first) return false;
        entry.second->removeFromSuperview();
        return true;
    });
    // Told after the views are in: a restore may scroll what it finds there.
    for (const UUID& id : placedNow) workspace.tabPlaced(id);
    focusPlaced();
}

void MainWindow::focusPlaced() {
    std::shared_ptr<ui::NativeView> view = focusDue_.lock();
    if (!view || !view->window()) return;
    focusDue_.reset();
    if (ui::NativeView* focusable = firstFocusable(*view)) window_->makeFirstResponder(focusable);
}

}  // namespace vexo::host
