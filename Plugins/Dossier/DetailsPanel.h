#pragma once

// The body of the "Thread" section: the shown thread's title, its folder (revealed on click), and
// its branch, model and live status. Empty while no thread is shown. Main thread.

#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::dossier {

class DetailsModel;

struct DetailsPanel {
    std::shared_ptr<DetailsModel> model;

    ui::View body() const;

    // The path below `folder` when it lies inside it, else the path with the home folder written
    // "~".
    static std::string relative(const std::string& path, const std::optional<std::string>& folder);
};

}  // namespace vexo::dossier
