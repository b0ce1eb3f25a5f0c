#pragma once

// The body of the "Changes" section: the git summary of the thread's folder (a click opens its
// uncommitted changes as one diff), then the files the thread wrote or edited, newest first, each
// opening in a tab on click. Main thread.

#include "UI/View.h"

#include <memory>

namespace vexo::dossier {

class DetailsModel;

struct ChangesSection {
    std::shared_ptr<DetailsModel> model;

    ui::View body() const;
};

}  // namespace vexo::dossier
