#pragma once

// The window wash plug-in's principal object: at activation it makes the one wash model and
// registers the backdrop view, the appearance adjustment "tint", the three settings panes and the
// projects observer through its scope. Main thread.

#include "Kit/VEXOPlugin.h"

#include <memory>

namespace lacquer {

class WashModel;

class Lacquer final : public vexo::VEXOPlugin, public std::enable_shared_from_this<Lacquer> {
public:
    void activate(std::shared_ptr<vexo::PluginScope> scope) override;
    // The model; none before activation and after the scope is disposed.
    const std::shared_ptr<WashModel>& model() const { return model_; }

private:
    std::shared_ptr<WashModel> model_;
};

}  // namespace lacquer
