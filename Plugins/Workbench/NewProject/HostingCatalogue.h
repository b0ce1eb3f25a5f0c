#pragma once

// The hosting model as the catalogue sees it: hosted records read with observation, deploys, and
// the New Project sheet. Holds the projects model weakly, since the model holds this. Main thread.

#include "HostingSide.h"

#include <memory>

namespace vexo::workbench {

class Hosting;
class ProjectsModel;

class HostingCatalogue final : public HostingSide {
public:
    HostingCatalogue(std::weak_ptr<ProjectsModel> model, std::shared_ptr<Hosting> hosting)
        : model_(std::move(model)), hosting_(std::move(hosting)) {}

    std::optional<HostedProject> hosted(const std::string& path) override;
    rt::Task<void> deploy(std::string path) override;
    ui::View newProjectSheet(std::function<void()> close) override;

private:
    std::weak_ptr<ProjectsModel> model_;
    std::shared_ptr<Hosting> hosting_;
};

}  // namespace vexo::workbench
