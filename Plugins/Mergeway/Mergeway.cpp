// The pull-request plug-in's activation.

#include "Mergeway.h"

#include "Model/PullRequestStore.h"
#include "Views/PullRequestSection.h"

#include "Kit/PluginScope.h"
#include "Kit/ProjectSections.h"

namespace vexo::mergeway {

// Makes the store, ties it to disposal, the project section and page changes, and starts it last,
// once all of these are in place.
void Mergeway::activate(std::shared_ptr<PluginScope> scope) {
    store_ = std::make_shared<PullRequestStore>(scope);
    // The weak pointer keeps this callback from prolonging the plug-in's life. The store is
    // stopped explicitly because the closures below share it and may outlive the reset.
    scope->onDispose([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        if (self->store_) self->store_->stop();
        self->store_.reset();
    });
    std::shared_ptr<PullRequestStore> store = store_;
    scope->projectSection(
        "open", "Pull requests", 4, ProjectSection::Placement::main,
        [store](const std::string& project) { return store->shows(project); },
        [store](const std::string& project) { return ui::View(PullRequestSection{store, project}); });
    scope->onPageChange([store](const std::string& page) {
        if (page == PullRequestStore::projectPage) store->pageShown();
    });
    store_->start();
}

}  // namespace vexo::mergeway
