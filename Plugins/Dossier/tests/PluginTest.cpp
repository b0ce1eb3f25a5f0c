// The plug-in library as the host loads it: its entry, its two sidebar sections filled from the
// thread focused at activation, their header states, and its disposal.

#include "ModelFixture.h"
#include "SectionStates.h"

#include "Kit/Contributions.h"
#include "Kit/VEXOPlugin.h"

#include "TestSupport/BuildFolders.h"
#include "TestSupport/ScopedEnvironment.h"
#include "UI/Services/Pasteboard.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace vexo::dossier {
namespace {

using testing::ModelFixture;

// Opens the built plug-in library the way a host does, activates it on a fake host and checks the
// two sidebar panels it registers, then tests their header states again without the library. In
// the first half the environment, transcript and focused tab must stand before activation, because
// the panels are filled from what is focused at that moment. The second half drives the model by
// hand: the fixture's reader records each request, and a test answers it by index with the
// snapshot or git status it wants. The header functions are then asked what they make of the
// model's state.
std::shared_ptr<PluginFactory> loadDossier() {
    std::string path = (vexo::testing::outputFolder() / "libDossier.so").string();
    // RTLD_NOW resolves the library's functions here, so a missing one fails the load with a
    // message instead of stopping the process midway through a test.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    // dlsym needs a C string that ends in a null, so the symbol is copied into a std::string,
    // which lives until the call has returned.
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

// Throws on an unknown id, and std::get throws on a contribution of another kind, so a wrong
// registration ends the test with an exception, not a null dereference.
const Contribution::SidebarPanel& panel(const vexo::testing::FakeHost& host, const std::string& id) {
    const vexo::testing::FakeHost::Registration* registration = host.registration(id);
    if (!registration) throw std::runtime_error("not registered: " + id);
    return std::get<Contribution::SidebarPanel>(registration->contribution.payload);
}

TEST(DossierPlugin, RegistersBothSectionsAndShowsTheThreadFocusedAtActivation) {
    // Declared first and so destroyed last: the host, plug-in and scope made below go before the
    // loop does.
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    // Both folders point into the scratch folder before the library is loaded, which keeps the
    // user's own sessions and cache out of the test.
    vexo::testing::ScopedEnvironment config("CLAUDE_CONFIG_DIR", (scratch.path() / "claude").string());
    vexo::testing::ScopedEnvironment cache("XDG_CACHE_HOME", (scratch.path() / "cache").string());
    scratch.file("claude/projects/-w/t1.jsonl",
                 R"({"type":"user","cwd":"/w","timestamp":"2026-01-01T00:00:00Z","message":{"role":"user","content":"hi"}})"
                 "\n");
    auto host = vexo::testing::FakeHost::make();
    const TabInfo focused{UUID::random(), "vexo.session", "Say hi"};
    // The tab's saved state names the thread and its folder; the transcript above lies under "-w",
    // the key that folder "/w" turns into.
    const std::string state = R"({"thread":"t1","folder":"/w"})";
    host->fakeWorkspace->tabs.push_back({focused, Data(state.begin(), state.end())});
    host->fakeWorkspace->setFocusedTab(focused);

    std::shared_ptr<PluginFactory> factory = loadDossier();
    EXPECT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
    std::shared_ptr<VEXOPlugin> plugin = factory->makePlugin();
    auto scope = host->makeScope("details");
    plugin->activate(scope);

    const Contribution::SidebarPanel& details = panel(*host, "details.details");
    const Contribution::SidebarPanel& changes = panel(*host, "details.changes");
    EXPECT_EQ(details.title, "Thread");
    EXPECT_EQ(details.order, 0);
    EXPECT_EQ(details.side, SidebarSide::right);
    EXPECT_EQ(changes.title, "Changes");
    EXPECT_EQ(changes.order, 10);
    // Stops the test here if either section is missing, since both are dereferenced below.
    ASSERT_TRUE(details.section && changes.section);

    // The transcript is read off the main thread; then the header counts its (no) open tasks.
    ASSERT_TRUE(loop.loop.runUntil([&] {
        // Waiting for a header alone would end too early, as it can exist without a badge before a
        // summary is read. A badge of 0 still ends the wait, because an optional holding 0 counts
        // as true.
        std::optional<SidebarSectionState> header = details.section->state();
        return header && header->badge;
    }));
    std::optional<SidebarSectionState> header = details.section->state();
    EXPECT_EQ(header->badge, 0);
    ASSERT_TRUE(header->action);
    EXPECT_EQ(header->action->title, "Copy Reference");
    header->action->perform();
    // The title comes from the tab, not from the prompt "hi". No session name is quoted, since the
    // scratch folder holds no live registration for t1.
    EXPECT_EQ(ui::Pasteboard::general().string(), "Claude Code session (id t1): Say hi. Folder: /w. Transcript: " +
                                                       (scratch.path() / "claude/projects/-w/t1.jsonl").string());
    EXPECT_FALSE(changes.section->state()) << "no files touched and no repository";

    scope->dispose();
    EXPECT_FALSE(host->registration("details.details"));
    EXPECT_FALSE(host->registration("details.changes"));
    EXPECT_FALSE(details.section->state()) << "the model is gone with the scope";
}

struct SectionStates : ModelFixture {
    // Focusing a tab makes the model ask for a read; the newest request is the last in the list,
    // and answering it puts the snapshot on show.
    void show(DetailsModel::Snapshot snapshot) {
        model->focus(tab(DetailsModel::sessionType, R"({"thread":"t1","folder":"/w"})"));
        answer(reader->reads.size() - 1, std::move(snapshot));
    }
};

// The comparison is exact: "Completed" and "completed " with its trailing space count as open
// along with "in_progress", so four tasks give a badge of 3.
TEST_F(SectionStates, ThreadBadgeCountsTasksNotExactlyCompleted) {
    EXPECT_FALSE(detailsState(*model)) << "no thread shown";
    show({});
    EXPECT_EQ(detailsState(*model)->badge, std::nullopt) << "no summary: no badge";
    DetailsModel::Snapshot snapshot;
    snapshot.detail = Transcript{};
    snapshot.detail->tasks = {{"1", "a", "completed"}, {"2", "b", "Completed"}, {"3", "c", "completed "},
                              {"4", "d", "in_progress"}};
    model->reload();
    answer(reader->reads.size() - 1, snapshot);
    EXPECT_EQ(detailsState(*model)->badge, 3);
}

// Touched files win over git: three files give 3 although git reports 2 + 3 + 1 + 1 = 7 entries.
// Once a reload brings no files, the git answer kept from before gives 7.
TEST_F(SectionStates, ChangesCountTouchedFilesElseGitEntries) {
    GitStatus git;
    git.staged = 2;
    git.modified = 3;
    git.untracked = 1;
    git.conflicted = 1;
    DetailsModel::Snapshot snapshot;
    snapshot.files = {{"/w/a", 1}, {"/w/b", 1}, {"/w/c", 1}};
    show(snapshot);
    answerGit(0, git);
    EXPECT_EQ(changesState(*model)->badge, 3);
    model->reload();
    answer(reader->reads.size() - 1, {});
    EXPECT_EQ(changesState(*model)->badge, 7);
    // Moving the loop's clock on by the interval makes the model run git again, and that newest
    // run is answered with an empty status.
    loop.loop.advance(DetailsModel::gitInterval);
    answerGit(reader->gitRuns.size() - 1, GitStatus{});
    EXPECT_FALSE(changesState(*model)) << "a clean tree and no files";
}

}  // namespace
}  // namespace vexo::dossier
