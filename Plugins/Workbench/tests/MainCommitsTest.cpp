// The main-branch timeline: which projects, the branch and commits of each, the entries and their
// episode, the minute-long cache, and opening a commit's diff.

#include "GitShim.h"
#include "Timeline/MainCommits.h"
#include "WorkbenchFixture.h"

#include "Base/FileIO.h"
#include "Kit/Pages.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;

// Checks the timeline provider that lists commits landed on main or master, by reading real git
// repositories built in a scratch folder. The fixture makes repositories whose commits have known
// ages, starts the reader on a counting git program, and asks for entries through the provider
// registered with the host, as the timeline would. The entries' ids carry the folder and commit,
// which the opening test uses to predict the diff's file name. Log parsing and reading are also
// tested directly, without the provider.
long long secondsOf(Date date) { return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count(); }

struct Commits : ::testing::Test, testing::WorkbenchFixture {
    testing::GitShim shim{scratch.folder("shim")};
    std::shared_ptr<MainCommits> commits;

    // Registers the provider, so it must run before entries(), which uses the registration without
    // checking that it was found.
    void ready() {
        make();
        commits = std::make_shared<MainCommits>(scope, GitCommand(shim.program()));
        commits->registerProvider();
    }
    std::vector<TimelineEntry> entries(Date since) {
        const auto* registration = host->registration("projects.main");
        return rt::runToCompletionForTesting(loop.loop, registration->contribution.as<Contribution::TimelineProvider>()->entries(since));
    }
    // A repository on `branch` with commits at the given ages (newest last).
    std::string repository(const std::string& name, const std::string& branch, std::vector<std::chrono::hours> ages) {
        std::filesystem::path folder = git.repository(name, branch);
        // A new file per commit gives it something to record, and the subject carries the index:
        // ages {48h, 24h, 1h} make "change 0", "change 1" and "change 2", the last being newest.
        for (std::size_t i = 0; i < ages.size(); ++i) {
            git.write(folder, "f" + std::to_string(i), "x");
            git.commit(folder, "change " + std::to_string(i), secondsOf(now() - ages[i]));
        }
        return folder.string();
    }
};

TEST_F(Commits, TheFocusedProjectElseRecentThreadsProjectsAtMostEight) {
    ready();
    for (int i = 0; i < 10; ++i) addProject("/w/p" + std::to_string(i));
    std::vector<ThreadSummary> list;
    // This thread comes first in the list, yet /w/p9 is missing from the expected eight: at 15
    // days old it no longer counts as recent.
    list.push_back(thread("old", "/w/p9", std::nullopt, std::chrono::hours(15 * 24)));
    // Threads in a subfolder count for the project that holds it. Ten projects qualify this way,
    // so the cap cuts p8 and p9, and the later "again" thread must not list p0 twice.
    for (int i = 0; i < 10; ++i) list.push_back(thread("t" + std::to_string(i), "/w/p" + std::to_string(i) + "/sub"));
    list.push_back(thread("again", "/w/p0"));
    publish(list);
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) expected.push_back("/w/p" + std::to_string(i));
    EXPECT_EQ(commits->projects(), expected);
    projects->focus("/w/p9");
    EXPECT_EQ(commits->projects(), std::vector<std::string>{"/w/p9"});
}

TEST_F(Commits, EntriesOfMainOrMasterWithTheirEpisode) {
    std::string site = repository("site", "main", {48h, 24h, 1h});
    std::string legacy = repository("legacy", "master", {2h});
    std::string both = repository("both", "main", {3h});
    git.git(both, {"branch", "master"});
    std::string trunk = repository("trunk", "trunk", {1h});
    std::string plain = scratch.folder("plain").string();
    ready();
    for (const std::string& path : {site, legacy, both, trunk, plain}) addProject(path);
    publish({thread("a", site), thread("b", legacy), thread("c", both), thread("d", trunk), thread("e", plain)});

    // The 36h window leaves out site's 48h commit. Two from site, one from legacy and one from
    // both make four; trunk has neither branch and plain is no repository. Entries stay grouped by
    // project in thread order, newest first within one, so site's 24h commit precedes legacy's 2h
    // one.
    std::vector<TimelineEntry> found = entries(now() - 36h);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].title, "change 2");
    EXPECT_EQ(found[1].title, "change 1");
    EXPECT_EQ(found[0].id.substr(0, site.size() + 1), site + "@");
    EXPECT_EQ(found[0].detail, "Landed on main \u00b7 " + found[0].id.substr(site.size() + 1, 7));
    EXPECT_EQ(found[0].kind, TimelineEntry::Kind::code);
    EXPECT_EQ(found[0].state, TimelineEntry::State::done);
    EXPECT_EQ(found[0].symbol, "arrow.triangle.merge");
    EXPECT_EQ(found[0].folder, site);
    ASSERT_TRUE(found[0].episode);
    EXPECT_EQ(found[0].episode->key, site);
    // The title takes its count from the argument, so 3 appears here although two entries were
    // found.
    EXPECT_EQ(found[0].episode->title(3), "3 commits landed on main in site");
    EXPECT_EQ(found[2].detail.substr(0, 20), "Landed on master \u00b7 ");
    EXPECT_EQ(found[3].detail.substr(0, 18), "Landed on main \u00b7 ");
    EXPECT_EQ(found[3].folder, both);
}

TEST_F(Commits, AReadingServesLaterWindowsForAMinute) {
    std::string site = repository("site", "main", {48h, 1h});
    ready();
    addProject(site);
    projects->focus(site);
    EXPECT_EQ(entries(now() - 72h).size(), 2u);
    std::size_t runs = shim.count();
    EXPECT_EQ(entries(now() - 24h).size(), 1u);  // a later window, from the cache
    EXPECT_EQ(shim.count(), runs);
    EXPECT_EQ(entries(now() - 96h).size(), 2u);  // an earlier one runs git again
    EXPECT_GT(shim.count(), runs);
    runs = shim.count();
    // The last reading reached back 96h and so covers this 24h window; age alone can explain the
    // new git run.
    loop.clock->advance(61s);
    entries(now() - 24h);
    EXPECT_GT(shim.count(), runs);
}

TEST(MainCommitsLog, LinesThatDoNotReadAreSkippedAndSubjectsStayWhole) {
    // The literals are split after \x1f where a digit follows, since a hex escape would otherwise
    // swallow the digits. The eee line is dropped for lacking a second separator, while bbb, which
    // has one, keeps an empty subject.
    std::vector<MainCommits::Commit> commits = MainCommits::parse(
        "aaa\x1f" "100\x1fsubject \x1f with a separator\n"
        "bbb\x1f" "200.5\x1f\n"
        "ccc\x1fnot a time\x1fx\n"
        "ddd only\n"
        "\n"
        "eee\x1f" "300\n");
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].sha, "aaa");
    EXPECT_EQ(commits[0].subject, "subject \x1f with a separator");
    EXPECT_EQ(commits[0].date, Date(std::chrono::seconds(100)));
    EXPECT_EQ(commits[1].subject, "");
    EXPECT_EQ(commits[1].date, Date(std::chrono::milliseconds(200500)));
}

TEST_F(Commits, ASubjectWithTheSeparatorIsKeptWholeFromGit) {
    std::filesystem::path site = git.repository("site");
    git.commit(site, "one \x1f two");
    MainCommits::Reading reading = MainCommits::log(GitCommand(), site.string(), Date(std::chrono::seconds(1'000'000'000)));
    ASSERT_EQ(reading.commits.size(), 1u);
    EXPECT_EQ(reading.commits[0].subject, "one \x1f two");
}

TEST_F(Commits, OpeningAnEntryWritesItsDiffAndOpensIt) {
    std::string site = repository("site", "main", {1h});
    ready();
    addProject(site);
    projects->focus(site);
    std::vector<TimelineEntry> found = entries(now() - 24h);
    ASSERT_EQ(found.size(), 1u);
    found[0].open();
    ASSERT_TRUE(until([&] { return !host->fakeWorkspace->openedURLs.empty(); }));
    std::string file = host->fakeWorkspace->openedURLs.back().filePath();
    std::string sha = found[0].id.substr(site.size() + 1);
    EXPECT_EQ(std::filesystem::path(file).filename(), "site " + sha.substr(0, 7) + ".diff");
    EXPECT_NE(base::readTextFile(file).find("change 0"), std::string::npos);
    EXPECT_EQ(pages->current(), PagesID::stage);
    // A project folder that is gone still gets its (empty) file, and it opens.
    std::filesystem::remove_all(site);
    // The first URL stays in the list, so the wait is for a second. Its empty text shows that the
    // earlier diff is not served again.
    found[0].open();
    ASSERT_TRUE(until([&] { return host->fakeWorkspace->openedURLs.size() == 2; }));
    EXPECT_EQ(base::readTextFile(host->fakeWorkspace->openedURLs.back().filePath()), "");
}

}  // namespace
}  // namespace vexo::workbench
