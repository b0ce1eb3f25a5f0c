// Dialogs shown on behalf of a plug-in's scope.

#include "Kit/Dialogs.h"

#include "Kit/PluginScope.h"

#include <memory>

namespace vexo {

namespace {

// A child scope per dialog: disposing the plug-in's scope takes the dialog away, and an answered
// dialog's child leaves, so a long-lived scope does not grow with every dialog.
template <class Show>
void present(PluginScope& scope, Show show) {
    // No dialog is shown for a disposed scope, and the caller's done is not called.
    if (scope.isDisposed()) return;
    std::shared_ptr<PluginScope> holder = scope.child("dialog");
    // Held weakly, so that a dialog's callback doesn't keep the child scope alive; once the child
    // is gone, finished does nothing.
    auto finished = [weak = std::weak_ptr<PluginScope>(holder)] {
        if (auto child = weak.lock()) child->dispose();
    };
    std::uint64_t id = show(std::move(finished));
    // The id exists only after the dialog is shown, so the withdrawal is registered last. It also
    // runs after an answer, since finished disposes the child.
    holder->onDispose([id] { ui::Dialogs::shared().withdraw(id); });
}

}  // namespace

void showAlert(PluginScope& scope, Alert alert, std::function<void(std::size_t)> done) {
    // Capturing by reference works because present calls this lambda before it returns; what
    // outlives the call is moved or copied into the inner callback.
    present(scope, [&](std::function<void()> finished) {
        return ui::Dialogs::shared().alert(std::move(alert), [done = std::move(done), finished](std::size_t button) {
            // The child scope is disposed before the caller hears the answer, so done may open
            // another dialog or dispose the plug-in's scope without meeting this one.
            finished();
            if (done) done(button);
        });
    });
}

void showAlert(PluginScope& scope, Alert alert, std::function<void(ui::AlertAnswer)> done) {
    present(scope, [&](std::function<void()> finished) {
        // Naming the function type picks the overload that delivers a whole AlertAnswer rather
        // than a button index.
        return ui::Dialogs::shared().alert(std::move(alert), std::function<void(ui::AlertAnswer)>(
                                                                 [done = std::move(done), finished](ui::AlertAnswer answer) {
                                                                     finished();
                                                                     if (done) done(std::move(answer));
                                                                 }));
    });
}

void showOpenPanel(PluginScope& scope, OpenPanel panel, std::function<void(std::vector<URL>)> done) {
    present(scope, [&](std::function<void()> finished) {
        return ui::Dialogs::shared().open(std::move(panel), [done = std::move(done), finished](
                                                                std::vector<std::filesystem::path> chosen) {
            finished();
            // The chosen paths become file URLs in the same order; an empty choice reaches done as
            // an empty list.
            std::vector<URL> urls;
            for (const auto& path : chosen) urls.push_back(URL::fileURL(path.string()));
            if (done) done(std::move(urls));
        });
    });
}

void showSavePanel(PluginScope& scope, SavePanel panel, std::function<void(std::optional<URL>)> done) {
    present(scope, [&](std::function<void()> finished) {
        return ui::Dialogs::shared().save(std::move(panel), [done = std::move(done), finished](
                                                                std::optional<std::filesystem::path> chosen) {
            finished();
            // A panel closed without a path still calls done, with nullopt.
            if (done) done(chosen ? std::optional(URL::fileURL(chosen->string())) : std::nullopt);
        });
    });
}

}  // namespace vexo
