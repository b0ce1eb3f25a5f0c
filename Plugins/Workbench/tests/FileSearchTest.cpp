// The file search: matching, subtitles and symbols, which projects it searches, the cap, how long
// a list is used, and opening a result.

#include "FileSearch.h"
#include "GitShim.h"
#include "WorkbenchFixture.h"

#include "Kit/Pages.h"

#include "Base/TextCase.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;

// Runs the file search over repositories made in a scratch folder, with git called through a shim
// that counts its runs. The tests add their projects, call ready() to build and register the
// search, then use find() to run a query to its end and titles() to flatten the results for
// comparison. The shim's count shows whether an answer came from a kept list or from git, and the
// fixture's clock is moved by hand to age the lists.
struct Search : ::testing::Test, testing::WorkbenchFixture {
    testing::GitShim shim{scratch.folder("shim")};
    std::shared_ptr<FileSearch> search;

    void ready() {
        make();
        search = std::make_shared<FileSearch>(scope, GitCommand(shim.program()));
        search->registerProvider();
    }
    // Calls the search object directly; only the last test goes through the provider registered
    // with the host.
    std::vector<SearchResult> find(const std::string& text) {
        return rt::runToCompletionForTesting(loop.loop, search->search(text));
    }
    // Each result becomes "subtitle|title", with nothing before the bar when there is no subtitle.
    std::vector<std::string> titles(const std::vector<SearchResult>& results) {
        std::vector<std::string> out;
        for (const SearchResult& result : results) out.push_back(result.subtitle.value_or("") + "|" + result.title);
        return out;
    }
};

TEST(FileSearchRules, MatchingSubtitlesAndSymbols) {
    struct Match {
        std::string path, query;
        bool matches;
    };
    // The query's letters must occur in order, with gaps allowed and the space not needing a
    // match: "mn js" finds m, n, j and s in "menu.json". "jsm" fails because no m follows the j
    // and s. Paths are passed in already lower-cased, as matches() is given both sides folded.
    for (const Match& c : {Match{"src/app/menu.json", "mn js", true}, Match{"src/app/menu.json", "jsm", false},
                           Match{"docs/readme.md", base::lowercased("READ"), true},
                           Match{"docs/caf\xc3\xa9.md", base::lowercased("CAF\xc3\x89"), true},
                           Match{"a", "ab", false}}) {
        SCOPED_TRACE(c.path + " / " + c.query);
        EXPECT_EQ(FileSearch::matches(base::lowercased(c.path), c.query), c.matches);
    }
    // The flag puts the project's name in front of the folder. A file at the project's top has no
    // folder, so both settings give just the name.
    EXPECT_EQ(FileSearch::subtitle("app", "src/ui/button.css", true), "app/src/ui");
    EXPECT_EQ(FileSearch::subtitle("app", "src/ui/button.css", false), "src/ui");
    EXPECT_EQ(FileSearch::subtitle("app", "README.md", false), "app");
    EXPECT_EQ(FileSearch::subtitle("app", "README.md", true), "app");
    struct Symbol {
        std::string path, symbol;
    };
    // The extension counts in either letter case, and unlisted or absent ones fall back to "doc".
    // In "dir.d/file" the dot belongs to the folder, so it makes no extension.
    for (const Symbol& c : {Symbol{"a/Notes.PDF", "doc.richtext"}, Symbol{"Makefile", "doc"}, Symbol{"x.markdown", "doc.text"},
                            Symbol{"i/p.HEIC", "photo"}, Symbol{"w/index.htm", "globe"}, Symbol{"c.toml", "curlybraces"},
                            Symbol{"src/ui/button.css", "doc"}, Symbol{"dir.d/file", "doc"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileSearch::symbol(c.path), c.symbol);
    }
}

// " m " shows that surrounding spaces do not count towards the length.
TEST_F(Search, OneCharacterFindsNothingAndStartsNoGit) {
    addProject(git.committed("app", {{"a.md", "a"}}).string());
    ready();
    EXPECT_TRUE(find(" m ").empty());
    EXPECT_TRUE(find("m").empty());
    EXPECT_EQ(shim.count(), 0u);
}

TEST_F(Search, TheFocusedProjectAloneElseEveryShownProjectButBases) {
    std::string app = git.committed("app", {{"src/ui/button.css", ""}, {"button.txt", ""}}).string();
    std::string site = git.committed("site", {{"src/button.html", ""}}).string();
    git.write(site, "notes/button.md", "untracked but not ignored");
    git.write(site, ".gitignore", "build/\n");
    git.write(site, "build/button.js", "ignored");
    addProject(app);
    addProject(site);
    // This base is the folder that holds the other two, yet the expected rows contain none under
    // its name.
    addProject(scratch.path().string(), true);
    ready();
    EXPECT_EQ(titles(find("button")), (std::vector<std::string>{"app|button.txt", "app/src/ui|button.css",
                                                                 "site/notes|button.md", "site/src|button.html"}));
    // With a focus only that project is searched, and its name drops out of the subtitles.
    projects->focus(app);
    EXPECT_EQ(titles(find("button")), (std::vector<std::string>{"app|button.txt", "src/ui|button.css"}));
    EXPECT_EQ(find("button").front().symbol, "doc.text");
    EXPECT_EQ(find("button").front().id, app + "/button.txt");
}

TEST_F(Search, AtMostTwoHundredInProjectAndListOrder) {
    std::vector<std::pair<std::string, std::string>> files;
    // Starting at 1000 gives all names the same width, so text order and number order agree.
    for (int i = 0; i < 150; ++i) files.push_back({"f" + std::to_string(1000 + i) + ".txt", ""});
    std::string a = git.committed("a", files).string(), b = git.committed("b", files).string();
    addProject(a);
    addProject(b);
    ready();
    std::vector<SearchResult> results = find("f1");
    // Both projects have 150 matches, 300 together. The cap leaves all 150 of the first, at
    // indexes 0 to 149, and 50 of the second, from index 150 on.
    ASSERT_EQ(results.size(), 200u);
    EXPECT_EQ(results[149].id, a + "/f1149.txt");
    EXPECT_EQ(results[150].id, b + "/f1000.txt");
}

TEST_F(Search, AListIsUsedThirtySecondsThenRefreshedBehindTheSearch) {
    std::string app = git.committed("app", {{"alpha.txt", ""}}).string();
    addProject(app);
    ready();
    EXPECT_EQ(find("alpha").size(), 1u);  // the first search waits for the list
    // Taken after the first listing, so the later checks count only what comes on top of it.
    std::size_t runs = shim.count();
    git.write(app, "alphabet.txt", "");
    loop.clock->advance(29s);
    EXPECT_EQ(find("alpha").size(), 1u);
    EXPECT_EQ(shim.count(), runs);  // fresh: no git
    // 29 and 2 make 31 seconds, just past the 30 a list is used for.
    loop.clock->advance(2s);
    EXPECT_EQ(find("alpha").size(), 1u);  // the old list, at once
    ASSERT_TRUE(until([&] { return !search->isReadingForTesting(app); }));
    EXPECT_EQ(find("alpha").size(), 2u);
    // A change of projects makes the list old again; a removed project's list goes.
    projects->changed();
    // Called only to start the second refresh; its results do not matter here.
    find("alpha");
    ASSERT_TRUE(until([&] { return !search->isReadingForTesting(app); }));
    EXPECT_EQ(shim.count(), runs + 4);  // two listings, each after the guard's look at the drivers
}

TEST_F(Search, ANonRepositoryGivesNothingAndAPickedFileOpens) {
    // A folder without a repository stands first in the list, to show that it does not stop the
    // project after it from being searched.
    addProject(scratch.folder("plain").string());
    std::string app = git.committed("app", {{"guide.md", ""}, {"Caf\xc3\xa9 notes.md", ""}}).string();
    addProject(app);
    ready();
    EXPECT_EQ(titles(find("CAF\xc3\x89")), std::vector<std::string>{"app|Caf\xc3\xa9 notes.md"});
    // The literal is split because "f" is a hex digit and would otherwise be read as part of the
    // escape. In the file name the f comes before the accented letter and none follows it.
    EXPECT_TRUE(find("\xc3\xa9" "f").empty());  // the letters in order, not just present
    std::vector<SearchResult> results = find("guide");
    ASSERT_EQ(results.size(), 1u);
    host->fakeWorkspace->openURLResult = true;
    results.front().open();
    EXPECT_EQ(host->fakeWorkspace->openedURLs.back().filePath(), app + "/guide.md");
    EXPECT_EQ(pages->current(), PagesID::stage);
    // When no tab takes it, the default application does.
    host->fakeWorkspace->openURLResult = false;
    // The same result is opened a second time, so only the workspace's answer differs between the
    // two cases.
    results.front().open();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().back(), app + "/guide.md");
}

TEST_F(Search, TheRegisteredProviderAnswersThroughTheHost) {
    addProject(git.committed("app", {{"guide.md", ""}}).string());
    ready();
    const auto* registration = host->registration("projects.files");
    ASSERT_TRUE(registration);
    const auto& provider = *registration->contribution.as<Contribution::SearchProvider>();
    EXPECT_EQ(provider.title, "Files");
    EXPECT_EQ(provider.order, 20);
    EXPECT_EQ(rt::runToCompletionForTesting(loop.loop, provider.search("guide")).size(), 1u);
    // Drops the test's pointer to the search. The closure still registered with the host must then
    // answer with an empty list.
    search.reset();
    EXPECT_TRUE(rt::runToCompletionForTesting(loop.loop, provider.search("guide")).empty());
}

}  // namespace
}  // namespace vexo::workbench
