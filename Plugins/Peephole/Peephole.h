#pragma once

// The preview plug-in's principal object: its activation registers the "preview" tab type, the
// "files" opener that takes the files and addresses a preview can show, the "reload" command and
// the page tools. It keeps the controller of every preview tab whose view exists, by tab id; that
// map is the only way from a tab to its controller.

#include "Tools/PageTools.h"

#include "Kit/VEXOPlugin.h"

#include <map>
#include <memory>

namespace vexo::peephole {

class PreviewController;

class Peephole final : public VEXOPlugin, public PreviewTabs, public std::enable_shared_from_this<Peephole> {
public:
    void activate(std::shared_ptr<PluginScope> scope) override;

    // The controller of the tab; nothing when its view has not been built or has gone.
    std::shared_ptr<PreviewController> controller(const UUID& tab) const;
    bool show(const UUID& tab, const URL& url) override;
    std::shared_ptr<PreviewPage> page(const UUID& tab) override;

private:
    std::map<UUID, std::shared_ptr<PreviewController>> tabs_;
};

}  // namespace vexo::peephole
