#pragma once

// The prompt library plug-in's principal object. On activation it makes the one store and the one
// window state that everything shares, and registers the library window, the commands "show" and
// "new", the URL route "library" and the settings panes "libraries" and "clone". It holds the store
// until its scope is disposed. Main thread.

#include "Kit/Forward.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

namespace cuebook {

class PromptStore;

class Cuebook final : public vexo::VEXOPlugin, public std::enable_shared_from_this<Cuebook> {
public:
    void activate(std::shared_ptr<vexo::PluginScope> scope) override;

    const std::shared_ptr<PromptStore>& store() const { return store_; }

private:
    std::shared_ptr<PromptStore> store_;
};

}  // namespace cuebook
