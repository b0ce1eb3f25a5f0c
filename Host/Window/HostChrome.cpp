// The window's chrome models, kept in line with the workspace, the pages and the contributions.

#include "Host/HostChrome.h"

#include <algorithm>

namespace vexo::host {

namespace {

// Keeps the toolbar, the two sidebars and one model per pane in line with the workspace, the pages
// and the contributions. Changes in those sources lead to update, which works out the models'
// values from the current state and writes them within the notification itself. User actions
// travel the other way, through callbacks that hold this object weakly and call the workspace or
// the pages, whose notifications then bring update round again. The weak references need a
// shared_ptr owner, so start runs after construction.
constexpr std::string_view stagePage = "vexo.stage";

// Payload has to be the type that belongs to kind, since the pointer from as() is used without a
// check. The sort is stable: entries with the same order stay as the registry listed them.
template <class Payload>
std::vector<ContributionRegistry::EntryRef> byOrder(const ContributionRegistry& registry, ContributionKind kind) {
    std::vector<ContributionRegistry::EntryRef> entries = registry.ofKind(kind);
    std::ranges::stable_sort(entries, [](const auto& a, const auto& b) {
        return a->contribution.template as<Payload>()->order < b->contribution.template as<Payload>()->order;
    });
    return entries;
}

}  // namespace

std::shared_ptr<HostChrome> HostChrome::make(Services services) {
    auto chrome = std::make_shared<HostChrome>(Key{}, std::move(services));
    chrome->start();
    return chrome;
}

HostChrome::HostChrome(Key, Services services) : services_(std::move(services)) {}

HostChrome::~HostChrome() {
    for (rt::Off& off : observations_) off();
}

void HostChrome::start() {
    std::weak_ptr<HostChrome> weak = weak_from_this();
    // This object owns the toolbar, so a strong capture here would form a cycle and neither would
    // be freed.
    toolbar_ = std::make_shared<ToolbarChrome>([weak](SidebarSide side) {
        auto self = weak.lock();
        if (!self) return;
        auto& collapsed = side == SidebarSide::left ? self->toolbar_->leftSidebarCollapsed : self->toolbar_->rightSidebarCollapsed;
        collapsed.set(!collapsed.peek());
    });
    // The browser draws the window's own buttons outside the page: the toolbar needs no room for them.
    toolbar_->windowControlsWidth.set(0);
    toolbar_->showPage = [weak](const std::string& id) {
        if (auto self = weak.lock()) self->services_.pages->show(id);
    };
    auto sidebar = [weak](SidebarSide side) {
        return std::make_shared<SidebarChrome>(side, [weak, side](const std::string& id) {
            auto self = weak.lock();
            if (!self) return;
            // Looked up when the callback runs, because left_ or right_ is assigned only after the
            // model has been made.
            SidebarChrome& model = *self->sidebar(side);
            const auto& panels = model.panels.peek();
            // An id that is not among this side's panels is ignored, so a late or mistaken request
            // cannot select a panel the sidebar does not have.
            if (std::ranges::any_of(panels, [&](const SidebarChrome::Panel& panel) { return panel.id == id; }))
                model.selected.set(id);
        });
    };
    left_ = sidebar(SidebarSide::left);
    right_ = sidebar(SidebarSide::right);
    auto refresh = [weak] {
        if (auto self = weak.lock()) self->update();
    };
    observations_.push_back(services_.workspace->observeChanges(refresh));
    observations_.push_back(services_.workspace->observeFocusedTab([refresh](const std::optional<TabInfo>&) { refresh(); }));
    observations_.push_back(services_.pages->observe([refresh](const std::string&) { refresh(); }));
    observations_.push_back(services_.pages->observeTitles([refresh](const std::string&) { refresh(); }));
    // Only kinds that update reads are let through. Tab decorations are not among them: the panes'
    // decorations callback asks the registry each time it is called.
    observations_.push_back(services_.registry->observe([refresh](const ContributionRegistry::Entry& entry,
                                                                  ContributionRegistry::Change) {
        switch (entry.contribution.kind()) {
        case ContributionKind::toolbarItems:
        case ContributionKind::pages:
        case ContributionKind::sidebarPanels:
        case ContributionKind::tabTypes: refresh(); break;
        default: break;
        }
    }));
    // Fills the models before make returns, without waiting for a first change.
    update();
}

// Gives null for a pane that the last finished update did not find in the workspace.
std::shared_ptr<PaneChrome> HostChrome::pane(const UUID& id) const {
    auto found = panes_.find(id);
    return found == panes_.end() ? nullptr : found->second;
}

const std::shared_ptr<SidebarChrome>& HostChrome::sidebar(SidebarSide side) const {
    return side == SidebarSide::left ? left_ : right_;
}

// The contributed tab type decides the symbol; the fixed names serve only while no such type is
// registered, as for a tab whose type has gone.
std::string HostChrome::symbolFor(const std::string& tabType) const {
    if (auto entry = services_.registry->find(ContributionKind::tabTypes, tabType))
        return entry->contribution.as<Contribution::TabType>()->symbol;
    return tabType == "vexo.session" ? "sparkles" : "doc";
}

// The actions fetch the workspace at the time of the call, so a PaneChrome that outlives this
// object can still be used: its actions do nothing and its decorations come back empty.
std::shared_ptr<PaneChrome> HostChrome::makePane(const UUID& id) {
    std::weak_ptr<HostChrome> weak = weak_from_this();
    auto workspace = [weak]() -> std::shared_ptr<Workspace> {
        auto self = weak.lock();
        return self ? self->services_.workspace : nullptr;
    };
    PaneChrome::Actions actions{
        .select = [workspace](const UUID& tab) {
            if (auto live = workspace()) live->revealTab(tab);
        },
        .close = [workspace](const UUID& tab) {
            if (auto live = workspace()) live->closeTab(tab);
        },
        .newTab = [weak, workspace, id] {
            auto self = weak.lock();
            auto live = workspace();
            // The pane is focused before the terminal is requested, and a pane that cannot be
            // focused gets no terminal.
            if (!self || !live || !live->focusPane(id)) return;
            if (self->services_.newTerminal) self->services_.newTerminal();
        },
        .move = [workspace](const UUID& tab, std::int64_t index) {
            // Negative positions become 0 before the cast; -1 cast directly would turn into the
            // largest std::size_t. The upper end is left to moveTab.
            if (auto live = workspace()) live->moveTab(tab, static_cast<std::size_t>(std::max<std::int64_t>(0, index)));
        },
        .showMenu = [weak](const UUID& tab) {
            if (auto self = weak.lock()) self->tabMenu.set(tab);
        },
        .decorations = [weak, workspace](const UUID& tab) {
            std::vector<PluginView> views;
            auto self = weak.lock();
            auto live = workspace();
            const Workspace::Tab* shown = live ? live->tab(tab) : nullptr;
            if (!self || !shown) return views;
            for (const auto& entry : byOrder<Contribution::TabDecoration>(*self->services_.registry,
                                                                          ContributionKind::tabDecorations)) {
                try {
                    // Each decoration has its own try, so one that throws costs the tab only that
                    // view and the later ones are still asked.
                    if (std::optional<PluginView> view = entry->contribution.as<Contribution::TabDecoration>()->decorate(shown->info))
                        views.push_back(std::move(*view));
                } catch (const std::exception&) {
                    // A decoration that cannot be made is left off the tab.
                }
            }
            return views;
        },
    };
    return std::make_shared<PaneChrome>(id, std::move(actions));
}

void HostChrome::update() {
    const ContributionRegistry& registry = *services_.registry;
    Workspace& workspace = *services_.workspace;

    // Every write of the items redraws their readers: they are written only when they changed.
    std::vector<ContributionRegistry::EntryRef> itemEntries =
        byOrder<Contribution::ToolbarItem>(registry, ContributionKind::toolbarItems);
    std::vector<std::uint64_t> serials;
    for (const auto& entry : itemEntries) serials.push_back(entry->serial);
    // The serials are compared in display order, so a reordering counts as a change too: 4, 7
    // against 7, 4 writes the items again.
    if (serials != itemSerials_) {
        itemSerials_ = std::move(serials);
        std::vector<ToolbarChrome::Item> items;
        for (const auto& entry : itemEntries) {
            const auto* item = entry->contribution.as<Contribution::ToolbarItem>();
            items.emplace_back(item->id, item->label, item->placement, item->view);
        }
        toolbar_->items.set(std::move(items));
    }
    std::vector<ToolbarChrome::Page> pages{{std::string(stagePage), "Stage", "rectangle.stack", std::nullopt}};
    for (const auto& entry : byOrder<Contribution::Page>(registry, ContributionKind::pages)) {
        const auto* page = entry->contribution.as<Contribution::Page>();
        // Hidden pages stay out of the list, and so out of the title search below: a hidden
        // current page without a title of its own leaves "VEXO".
        if (page->placement != PagePlacement::hidden) pages.push_back({page->id, page->title, page->symbol, std::nullopt});
    }
    const std::string current = services_.pages->current();
    // The title is what is shown: the focused tab's on the stage, else the page's own title (or its name).
    std::string title = "VEXO";
    if (current == stagePage) {
        if (std::optional<TabInfo> focused = workspace.focusedTab()) title = focused->title;
    } else if (std::optional<std::string> own = services_.pages->title(current)) {
        title = *own;
    } else {
        for (const ToolbarChrome::Page& page : pages)
            if (page.id == current) title = page.title;
    }
    // Moved only here, because the title search above still reads the local list.
    toolbar_->pages.set(std::move(pages));
    toolbar_->currentPage.set(current);
    toolbar_->title.set(std::move(title));

    std::map<UUID, std::shared_ptr<PaneChrome>> panes;
    const Workspace::Stage& focusedStage = workspace.focusedStage();
    for (const Workspace::Stage& stage : workspace.stages())
        for (const Workspace::Pane& pane : stage.panes) {
            // An existing model is reused so that whoever holds it keeps seeing the pane's
            // changes; a new object on every update would leave them with a stale one.
            std::shared_ptr<PaneChrome> model = this->pane(pane.id);
            if (!model) model = makePane(pane.id);
            std::vector<PaneChrome::Tab> tabs;
            for (const Workspace::Tab& tab : pane.tabs) tabs.push_back({tab.info, symbolFor(tab.info.type)});
            model->tabs.set(std::move(tabs));
            model->selected.set(pane.selected);
            // Every stage has its own focusedPane, so that alone could mark one pane per stage.
            // The address comparison limits the mark to the focused stage and relies on stages()
            // and focusedStage() referring to the same objects.
            model->isFocused.set(&stage == &focusedStage && stage.focusedPane == pane.id);
            panes.emplace(pane.id, std::move(model));
        }
    // The swap drops the models of panes that are gone. Until this line pane() still answers from
    // the previous map, even for observers called by the writes above.
    panes_ = std::move(panes);

    for (const std::shared_ptr<SidebarChrome>& sidebar : {left_, right_}) {
        std::vector<SidebarChrome::Panel> panels;
        for (const auto& entry : byOrder<Contribution::SidebarPanel>(registry, ContributionKind::sidebarPanels)) {
            const auto* panel = entry->contribution.as<Contribution::SidebarPanel>();
            if (panel->side == sidebar->side) panels.push_back({panel->id, panel->title, panel->symbol});
        }
        std::optional<std::string> selected = sidebar->selected.peek();
        // A selection survives as long as its panel does. With panels a and b, a selected c falls
        // back to a; with no panels the selection becomes empty.
        if (!selected || std::ranges::none_of(panels, [&](const auto& panel) { return panel.id == *selected; }))
            selected = panels.empty() ? std::nullopt : std::optional(panels.front().id);
        // The panels go first, so an observer of the selection finds the chosen panel already in
        // the list.
        sidebar->panels.set(std::move(panels));
        sidebar->selected.set(std::move(selected));
    }
}

}  // namespace vexo::host
