// The hosting model behind the catalogue's hosting side.

#include "NewProject/HostingCatalogue.h"

#include "Hosting/Hosting.h"
#include "NewProject/NewProjectSheet.h"
#include "ProjectsModel.h"

namespace vexo::workbench {

// Passes the catalogue's requests on to the hosting model. Records are read with `get()`, so the
// read is observed, and handed out as copies.
std::optional<HostedProject> HostingCatalogue::hosted(const std::string& path) {
    const auto& records = hosting_->hosted.get();
    auto found = records.find(path);
    if (found == records.end()) return std::nullopt;
    return found->second;
}

rt::Task<void> HostingCatalogue::deploy(std::string path) { return hosting_->deploy(std::move(path)); }

ui::View HostingCatalogue::newProjectSheet(std::function<void()> close) {
    std::shared_ptr<ProjectsModel> model = model_.lock();
    // The projects model is held weakly; once it is gone, an empty view takes the sheet's place.
    if (!model) return ui::View();
    return ui::View(NewProjectSheet(std::move(model), hosting_, std::move(close)));
}

}  // namespace vexo::workbench
