// The welcome plug-in: the first-run test, the page laid over the main window, and its removal.

#include "Doorstep.h"

#include "Views/WelcomeView.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/KeyBinding.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"

#include "UI/HostingView.h"
#include "UI/WindowList.h"

#include <cstdlib>

namespace vexo::doorstep {

void Doorstep::activate(std::shared_ptr<PluginScope> scope) {
    std::weak_ptr<Doorstep> weak = weak_from_this();
    // The host keeps the command while the scope lives; holding the scope weakly keeps the two
    // from holding each other.
    std::weak_ptr<PluginScope> weakScope = scope;
    scope->command("show", "Show Welcome", std::nullopt, MenuLocation::help, {}, [weak, weakScope] {
        auto self = weak.lock();
        auto owner = weakScope.lock();
        if (self && owner) self->present(owner, 0);
    });
    scope->onDispose([weak] {
        if (auto self = weak.lock()) self->remove();
    });
    if (!shouldAsk(*scope)) return;
    MainThread::loop().post([weak, scope] {
        if (auto self = weak.lock()) self->present(scope, 0);
    });
}

bool Doorstep::shouldAsk(PluginScope& scope) {
    if (std::getenv("VEXO_INSTANCE")) {
        const char* firstRun = std::getenv("VEXO_FIRST_RUN");
        if (!firstRun || std::string_view(firstRun) != "1") return false;
    }
    if (!scope.projects()->patterns()) return true;
    return scope.storage()->value<bool>("done") != true;
}

void Doorstep::present(const std::shared_ptr<PluginScope>& scope, int attempt) {
    if (scope->isDisposed()) return;  // a retry that outlived the scope
    if (host_ && host_->superview()) return;
    std::shared_ptr<ui::NativeWindow> main;
    for (const auto& window : ui::WindowList::shared().windows())
        if (window->identifier == "vexo.main" && window->isVisible()) {
            main = window;
            break;
        }
    if (main && main->contentView()) {
        const std::shared_ptr<ui::NativeView>& content = main->contentView();
        std::shared_ptr<WelcomeModel> model = WelcomeModel::make(scope, options_);
        model->finish = [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->remove();
        };
        auto page = std::make_shared<ui::HostingView>(withVEXOAppearance(WelcomeView{model}));
        page->setFrame({{0, 0}, content->frame().size});
        page->autoresizingMask = ui::AutoresizingMask::widthSizable | ui::AutoresizingMask::heightSizable;
        content->addSubview(page);
        host_ = page;
        scope->log("welcome.show", "");
        return;
    }
    if (attempt >= lastAttempt) return;
    MainThread::loop().after(rt::fromSeconds(attemptDelay), [weak = weak_from_this(), scope, attempt] {
        if (auto self = weak.lock()) self->present(scope, attempt + 1);
    });
}

void Doorstep::remove() {
    std::shared_ptr<ui::NativeView> page = std::exchange(host_, nullptr);
    if (!page) return;
    page->removeFromSuperview();
    // The page may be in the middle of handling the press that ended the welcome: it goes, and the
    // model with it, on the next turn of the loop.
    MainThread::loop().post([page] {});
}

}  // namespace vexo::doorstep
