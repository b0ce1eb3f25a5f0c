#pragma once

// The "Pull requests" section of a project page: the project's open pull requests as a card of
// rows, then a link to the repository's whole list on GitHub. Draws nothing until the store holds
// a repository and at least one open pull request for the project. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include "Kit/URL.h"

#include <memory>
#include <string>

namespace vexo::mergeway {

class PullRequestStore;

struct PullRequestSection {
    std::shared_ptr<PullRequestStore> store;
    std::string project;

    // "1 open on GitHub", else "All <total> open on GitHub".
    static std::string allTitle(std::int64_t total);
    ui::View body() const;
};

// The link to the repository's list of open pull requests.
struct AllLink {
    std::string title;
    URL url;
    ui::State<bool> hover{false};

    ui::View body() const;
};

}  // namespace vexo::mergeway
