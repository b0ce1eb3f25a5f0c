// The plug-in library as the host loads it: its entry, everything its activation registers, and
// what disposing its scope takes away.

#include "WorkbenchFixture.h"

#include "Kit/ProjectSections.h"
#include "Kit/VEXOPlugin.h"

#include "TestSupport/BuildFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace vexo::workbench {
namespace {

std::shared_ptr<PluginFactory> loadFactory() {
    std::string path = (vexo::testing::outputFolder() / "libWorkbench.so").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

struct Plugin : ::testing::Test, testing::WorkbenchFixture {};

TEST_F(Plugin, ActivationRegistersEverythingAndDisposalTakesItAway) {
    std::shared_ptr<PluginFactory> factory = loadFactory();
    EXPECT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
    std::shared_ptr<VEXOPlugin> plugin = factory->makePlugin();
    EXPECT_FALSE(plugin->handOff());
    pages->show("projects.projects", "new");
    scope = host->makeScope("projects");
    plugin->activate(scope);

    for (const char* id : {"projects.projects", "projects.project", "projects.showAll", "projects.newProject",
                           "projects.patterns", "projects.shown", "projects.files", "projects.main"})
        EXPECT_TRUE(host->registration(id)) << id;
    const auto* index = host->registration("projects.projects")->contribution.as<Contribution::Page>();
    EXPECT_EQ(index->title, "Projects");
    EXPECT_EQ(index->symbol, "square.grid.2x2");
    EXPECT_EQ(index->order, 5);
    EXPECT_EQ(index->placement, PagePlacement::rail);
    EXPECT_EQ(host->registration("projects.project")->contribution.as<Contribution::Page>()->placement, PagePlacement::hidden);
    EXPECT_EQ(host->registration("projects.newProject")->contribution.as<Contribution::Command>()->title, "New Project\u2026");

    std::vector<std::string> sections;
    for (const ProjectSection& section : ProjectSections::shared()->all()) sections.push_back(section.id + ":" + section.title);
    EXPECT_EQ(sections, (std::vector<std::string>{"projects.setup:Setup", "projects.needs:Needs you", "projects.running:Running",
                                                  "projects.recent:Recent threads", "projects.docs:Docs"}));
    // The model started and honoured the route that was current.
    EXPECT_EQ(pages->route(), std::nullopt);

    // "Show All Projects" while a project is focused clears the focus and shows the Projects page.
    projects->focus("/w/app");
    host->registration("projects.showAll")->contribution.as<Contribution::Command>()->run();
    EXPECT_EQ(projects->focused(), std::nullopt);
    EXPECT_EQ(pages->current(), "projects.projects");

    // A project whose only thread is blocked shows "Needs you" alone.
    projects->projects.push_back(Project{"/w/app"});
    projects->changed();
    publish({thread("t1", "/w/app", SessionActivity::blocked())});
    std::vector<std::string> showing;
    for (const ProjectSection& section : ProjectSections::shared()->all())
        if (section.shows("/w/app")) showing.push_back(section.id);
    EXPECT_EQ(showing, std::vector<std::string>{"projects.needs"});

    scope->dispose();
    EXPECT_TRUE(host->active().empty());
    EXPECT_TRUE(ProjectSections::shared()->all().empty());
}

}  // namespace
}  // namespace vexo::workbench
