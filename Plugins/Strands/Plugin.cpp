// The Strands plug-in: its principal object and its entry function.

#include "ThreadsModel.h"

#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::strands {

namespace {

// Ties the threads model to the plug-in's scope: activation builds the model, registers its tools,
// moves and session references, and only then starts it. Disposing of the scope releases the
// model, after which handOff has nothing to give.
class Strands final : public VEXOPlugin, public std::enable_shared_from_this<Strands> {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        model_ = ThreadsModel::make(scope);
        // Held weakly, so the callback kept by the scope does not keep the plug-in alive.
        scope->onDispose([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->model_.reset();
        });
        model_->registerTools(*scope);
        model_->registerMoves(*scope);
        model_->registerSessionRefs(*scope);
        model_->start();
    }

    std::optional<Data> handOff() override { return model_ ? model_->handOff() : std::nullopt; }

private:
    std::shared_ptr<ThreadsModel> model_;
};

}  // namespace

}  // namespace vexo::strands

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::strands::Strands>(); });
}
