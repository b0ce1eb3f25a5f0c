#pragma once

// The pull-request plug-in's principal object: its activation makes the one store, adds the
// "Pull requests" section to the project page, refreshes the last shown project when the project
// page is entered and starts the store's poll; disposing the scope stops the poll and drops the
// store.

#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::mergeway {

class PullRequestStore;

class Mergeway final : public VEXOPlugin, public std::enable_shared_from_this<Mergeway> {
public:
    void activate(std::shared_ptr<PluginScope> scope) override;
    // The store made by the activation; nothing before it and after disposal.
    const std::shared_ptr<PullRequestStore>& store() const { return store_; }

private:
    std::shared_ptr<PullRequestStore> store_;
};

}  // namespace vexo::mergeway
