#pragma once

// The welcome plug-in's principal object: it decides at activation whether a new user is welcomed,
// lays the welcome page over the content of the visible main window ("vexo.main") once there is
// one, registers "Show Welcome" in the Help menu, and takes the page away when the conversation
// ends or the scope is disposed. Main thread.

#include "Model/WelcomeModel.h"

#include "Kit/VEXOPlugin.h"

#include "UI/NativeView.h"

#include <memory>

namespace vexo::doorstep {

class Doorstep final : public VEXOPlugin, public std::enable_shared_from_this<Doorstep> {
public:
    // How often and how long the first presentation waits for the main window.
    static constexpr double attemptDelay = 0.25;
    static constexpr int lastAttempt = 20;

    explicit Doorstep(WelcomeModel::Options options = {}) : options_(options) {}

    void activate(std::shared_ptr<PluginScope> scope) override;
    // The first-run test.
    static bool shouldAsk(PluginScope& scope);

    // The page while it is shown.
    const std::shared_ptr<ui::NativeView>& host() const { return host_; }

private:
    void present(const std::shared_ptr<PluginScope>& scope, int attempt);
    void remove();

    WelcomeModel::Options options_;
    std::shared_ptr<ui::NativeView> host_;
};

}  // namespace vexo::doorstep
