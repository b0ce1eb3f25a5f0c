#pragma once

// One row of the pull-request section: the author's picture, the title with a draft badge, a
// line of number, author, age, checks and review, then the chip of the thread (or else the lane)
// working on the branch and an arrow shown under the pointer. The row opens the pull request's
// page; a thread chip opens the thread. Main thread.

#include "Model/PullRequest.h"

#include "Base/Dates.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::mergeway {

class PullRequestStore;

struct PullRequestRow {
    std::shared_ptr<PullRequestStore> store;
    std::string project;
    PullRequest pr;
    ui::State<bool> hover{false};

    PullRequestRow(std::shared_ptr<PullRequestStore> store, std::string project, PullRequest pr)
        : store(std::move(store)), project(std::move(project)), pr(std::move(pr)) {}

    // "just now" under a minute (and for a date ahead), else the abbreviated relative date.
    static std::string ago(base::Date date, base::Date now);
    ui::View body() const;
};

}  // namespace vexo::mergeway
