#pragma once

// A projects model on a fake host (projects, threads, pages, sessions, workspace) with a main loop
// on a manual clock, over real git repositories in a scratch folder whose caches folder is the
// scratch folder's too. Reads run on real threads; `until` waits for them.

#include "ProjectsModel.h"
#include "Kit/GitCommand.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "Testing/FakePages.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/Driver.h"
#include "UI/Services/Opener.h"
#include "UI/Services/Pasteboard.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexo::workbench::testing {

using namespace std::chrono_literals;

struct WorkbenchFixture {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    vexo::testing::GitSandbox git{scratch.path()};
    vexo::testing::ScopedEnvironment caches{"XDG_CACHE_HOME", (scratch.path() / "caches").string()};
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<vexo::testing::FakePages> pages = std::make_shared<vexo::testing::FakePages>();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<ProjectsModel> model;
    // What the opener was asked to run, in order.
    std::vector<std::vector<std::string>> opened;

    WorkbenchFixture() {
        host->projectsService = projects;
        host->threadsService = threads;
        host->pagesService = pages;
        ui::Opener::setShared(std::make_shared<ui::Opener>([this](ui::Opener::Program program, std::function<void(bool)> done) {
            opened.push_back(program.argv);
            done(true);
        }));
    }
    ~WorkbenchFixture() {
        if (scope) scope->dispose();
        loop.loop.runUntilIdle();
        ui::Opener::setShared(nullptr);
    }

    ProjectsModel& make(GitCommand scanGit = GitCommand()) {
        scope = host->makeScope("projects");
        model = ProjectsModel::make(scope, std::move(scanGit));
        return *model;
    }
    ProjectsModel& started(GitCommand scanGit = GitCommand()) {
        if (!model) make(std::move(scanGit));
        model->start();
        loop.loop.runUntilIdle();
        return *model;
    }

    // Runs the loop until `done` holds, waiting for other threads up to a real-time limit.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return loop.loop.runUntil(done, limit);
    }
    Date now() const { return loop.clock->wallNow(); }

    void addProject(const std::string& path, bool isBase = false) {
        projects->projects.push_back(Project{path, isBase});
        projects->changed();
    }
    // Renders under the built-in theme in a hosting view of `size` (zero: unbounded).
    static ui::Rendered show(ui::View view, ui::Size size = {}) {
        ui::EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        return ui::render(std::move(view), std::move(values), size);
    }
    // Publishes the threads as the threads plug-in would.
    void publish(std::vector<ThreadSummary> list) { threads->publish(list, "strands"); }
    ThreadSummary thread(std::string id, std::optional<std::string> folder, std::optional<SessionActivity> activity = {},
                         std::chrono::seconds age = 60s) const {
        return ThreadSummary{id, "claude", "Thread " + id, std::move(folder), now() - age, std::nullopt, std::move(activity)};
    }
};

}  // namespace vexo::workbench::testing
