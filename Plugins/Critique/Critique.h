#pragma once

// The review plug-in's principal object: its activation makes the card store and the prompt
// harvester, registers the agent tools, feeds the harvester with the host's sessions, adds the
// "Waiting for you" and "Recently done" sections and gives every agent launch its instructions.

#include "Kit/VEXOPlugin.h"

#include <memory>
#include <string>

namespace vexo::critique {

class CardStore;
class Harvester;

class Critique final : public VEXOPlugin, public std::enable_shared_from_this<Critique> {
public:
    static const std::string& instructions();

    void activate(std::shared_ptr<PluginScope> scope) override;
    // The store made by the activation; nothing before it and after disposal.
    const std::shared_ptr<CardStore>& store() const { return store_; }

private:
    std::shared_ptr<CardStore> store_;
    std::shared_ptr<Harvester> harvester_;
};

}  // namespace vexo::critique
