#pragma once

// The project page's "setup" section: how far a new project's set-up has got, its steps with a
// mark each, and, once nothing runs, "Try Again" and "Dismiss"; below it the project's hosting
// activity (a deploy under way, or its failure). Shown while either is there. Main thread.

#include "Hosting/HostingRecords.h"

#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo::workbench {

class Hosting;

// The steps of a set-up, a row each: the state's mark, the title and the step's text.
struct StepList {
    std::vector<SetupStep> steps;

    explicit StepList(std::vector<SetupStep> steps) : steps(std::move(steps)) {}
    ui::View body() const;
    // An open circle for waiting, a spinner for running, a check, a minus or a red cross.
    static ui::View mark(const SetupStep::State& state);
};

struct SetupSection {
    std::shared_ptr<Hosting> hosting;
    std::string path;

    SetupSection(std::shared_ptr<Hosting> hosting, std::string path) : hosting(std::move(hosting)), path(std::move(path)) {}
    ui::View body() const;
    // Whether the project has a set-up or a hosting activity.
    static bool shows(Hosting& hosting, const std::string& path);
    // The sentence above the steps.
    static std::string status(const HostingSetup& setup);
};

}  // namespace vexo::workbench
