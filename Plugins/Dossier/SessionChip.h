#pragma once

// The chip in the details panel's header that names the thread's agent session: a click copies
// its name (its id without one) and reads "Copied" for 1.2 seconds; its menu copies the name, the
// id, the thread's reference or its resume command. Main thread.

#include "UI/View.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vexo::dossier {

class DetailsModel;

struct SessionChip {
    static constexpr std::chrono::milliseconds copiedFor{1200};

    std::shared_ptr<DetailsModel> model;
    std::string id;
    std::optional<std::string> name;
    ui::State<bool> copied{false};

    ui::View body() const;
};

}  // namespace vexo::dossier
