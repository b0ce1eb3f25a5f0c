// The main window: the chrome above the focused stage's tabs, and placing the tabs' views.

#include "Host/MainWindow.h"

#include "Host/HostToolbarView.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Services/PresentedDialog.h"
#include "UI/Views.h"

#include <algorithm>

namespace vexo::host {

namespace {

constexpr double windowWidth = 1280;
constexpr double windowHeight = 800;

// The toolbar (the selected style's own, else the host's) with the front's dialog over it.
struct WindowChrome {
    std::shared_ptr<ContributionRegistry> registry;
    std::shared_ptr<HostChrome> chrome;

    ui::View body() const {
        ui::View toolbar = HostToolbarView{chrome->sharedToolbar()};
        if (const std::optional<std::string>& style = AppearanceCenter::shared().styleID())
            if (ContributionRegistry::EntryRef entry = registry->find(ContributionKind::styles, *style)) {
                const auto& points = entry->contribution.as<Contribution::Style>()->chrome;
                if (auto own = points.find(ViewPoint::toolbar); own != points.end())
                    toolbar = own->second(ViewPointContext{.toolbar = chrome->sharedToolbar()})
                                  .declarativeView(PluginView::Sizing::fill)
                                  .id(*style);
            }
        return ui::VStack({.alignment = ui::HAlign::leading, .spacing = 0}, {std::move(toolbar), ui::Spacer()})
            .overlay(ui::PresentedDialog{}, ui::Alignment::center());
    }
};

}  // namespace

std::shared_ptr<MainWindow> MainWindow::make(rt::MainLoop& loop, Services services) {
    auto window = std::make_shared<MainWindow>(Key{}, loop, std::move(services));
    window->start();
    return window;
}

MainWindow::MainWindow(Key, rt::MainLoop& loop, Services services) : loop_(loop), services_(std::move(services)) {}

MainWindow::~MainWindow() {
    for (rt::Off& off : observations_) off();
}

void MainWindow::start() {
    window_ = ui::NativeWindow::make({{0, 0}, {windowWidth, windowHeight}});
    window_->identifier = std::string(identifier);
    window_->title = "VEXO";
    content_ = std::make_shared<ui::NativeView>();
    window_->setContentView(content_);
    chrome_ = std::make_shared<PluginHostingView>(withVEXOAppearance(WindowChrome{services_.registry, services_.chrome}));
    chrome_->setFrame({{0, 0}, {windowWidth, windowHeight}});
    content_->addSubview(chrome_);

    std::weak_ptr<MainWindow> weak = weak_from_this();
    // The chrome is evaluated once per turn of the loop after something it shows changed.
    observations_.push_back(chrome_->onNeedsUpdate([weak] {
        auto self = weak.lock();
        if (!self || self->updateScheduled_) return;
        self->updateScheduled_ = true;
        self->loop_.post([weak] {
            auto live = weak.lock();
            if (!live) return;
            live->updateScheduled_ = false;
            live->chrome_->update();
        });
    }));
    observations_.push_back(services_.workspace->observeChanges([weak] {
        if (auto self = weak.lock()) self->placeTabs();
    }));
    placeTabs();
}

std::shared_ptr<ui::NativeView> MainWindow::tabView(const UUID& tab) const {
    auto found = placed_.find(tab);
    if (found == placed_.end() || !found->second.view || found->second.view->isHidden()) return nullptr;
    return found->second.view;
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
    const double top = AppearanceCenter::shared().current().metrics.toolbarHeight;
    const double paneWidth = windowWidth / static_cast<double>(std::max<std::size_t>(1, stage.panes.size()));
    for (std::size_t p = 0; p < stage.panes.size(); ++p) {
        const Workspace::Pane& pane = stage.panes[p];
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
            content_->addSubview(place.view);
            placedNow.push_back(tab->info.id);
        }
        place.view->setFrame({{paneWidth * static_cast<double>(p), top}, {paneWidth, windowHeight - top}});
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
    // Told after the views are in: a restore may scroll what it finds there.
    for (const UUID& id : placedNow) workspace.tabPlaced(id);
}

}  // namespace vexo::host
