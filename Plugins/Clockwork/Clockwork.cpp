// The plug-in's activation: the store, the commands, the document type, the providers and the
// observers of the host's focused tab and current page.

#include "Clockwork.h"

#include "Providers.h"
#include "Views/Registrations.h"

#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Workspace.h"

namespace vexo::clockwork {

// Builds the automation store, registers the plug-in's pieces on the host scope, then brings the
// store level with what the host already shows. The store comes first because the later
// registrations capture it: the command and document handlers hold it strongly, the observers and
// view registrations weakly. The focused tab and the page's route are fed in once directly, and
// the observers carry the changes that follow.
void Clockwork::activate(std::shared_ptr<PluginScope> scope) {
    store_ = AutomationStore::make(scope, makers_);
    std::shared_ptr<AutomationStore> store = store_;
    std::weak_ptr<AutomationStore> weak = store;
    // Holds the plug-in weakly, so the handler does not keep it alive and does nothing once it is
    // gone.
    scope->onDispose([self = weak_from_this()] {
        if (auto plugin = self.lock()) plugin->store_.reset();
    });

    registerPage(*scope, weak);
    registerDetailsSection(*scope, weak);
    registerTabType(*scope, weak);

    scope->command("new", "New Automation\u2026", std::nullopt, std::nullopt, {}, [store] {
        store->scope()->pages()->show(std::string(AutomationStore::pageID), std::nullopt);
        store->setEditing(AutomationStore::Editing::fresh());
    });
    scope->command("import", "Import Automation\u2026", std::nullopt, std::nullopt, {}, [store] { store->chooseImport(); });
    scope->documentType("automation", {std::string(AutomationFile::fileExtension)}, [store](const std::vector<URL>& files) {
        store->report(store->importFiles(files));
    });

    scope->onFocusedTabChange([weak](const std::optional<TabInfo>& tab) {
        if (auto live = weak.lock()) live->focused(tab);
    });
    store->focused(scope->workspace()->focusedTab());
    std::shared_ptr<PagesAccess> pages = scope->pages();
    // The automations page may already be showing at activation, with no page change to announce
    // it, so its route is applied here.
    if (pages->current() == AutomationStore::pageID) {
        if (std::optional<std::string> route = pages->route()) store->route(route);
    }

    registerSearch(*scope, weak);
    registerTimeline(*scope, weak);

    scope->onPageChange([weak](const std::string& page) {
        auto live = weak.lock();
        if (!live || page != AutomationStore::pageID) return;
        if (std::optional<std::string> route = live->scope()->pages()->route()) live->route(route);
    });
}

}  // namespace vexo::clockwork
