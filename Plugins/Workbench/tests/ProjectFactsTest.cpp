// A folder's git facts read from real repositories: branch, changes, ahead and behind, the main
// branch and the documents under "docs" on it with their titles; the title rules; the JSON form.

#include "GitShim.h"
#include "ProjectFacts.h"

#include "Kit/Coding.h"

#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using vexo::testing::GitSandbox;
using vexo::testing::ScratchFolder;

// `scratch` must stay declared before `git`, whose initialiser uses its path. Members are
// destroyed in reverse order, so the sandbox also goes before its folder does.
struct Facts : ::testing::Test {
    ScratchFolder scratch;
    GitSandbox git{scratch.path()};

    // A bare upstream with one commit on `branch`, and a clone of it named `name`.
    std::filesystem::path cloned(const std::string& name, const std::string& branch = "main") {
        std::filesystem::path seed = git.committed(name + "-seed", {{"a.txt", "a"}}, branch);
        // The upstream is bare because git by default refuses a push to the branch that a normal
        // repository has checked out, and the tests push to it.
        git.git(scratch.path(), {"clone", "-q", "--bare", seed.string(), (scratch.path() / (name + ".git")).string()});
        // Cloning from the bare copy also sets the branch to track its origin, which status needs
        // in order to count ahead and behind.
        git.git(scratch.path(), {"clone", "-q", (scratch.path() / (name + ".git")).string(), name});
        return scratch.path() / name;
    }
};

TEST_F(Facts, StatusBranchAndMainBranchOfEachKindOfRepository) {
    // Ahead 2 and behind 13 of its upstream.
    std::filesystem::path tracking = cloned("tracking");
    std::filesystem::path other = scratch.path() / "other";
    git.git(scratch.path(), {"clone", "-q", (scratch.path() / "tracking.git").string(), "other"});
    for (int i = 0; i < 13; ++i) git.commit(other, "theirs " + std::to_string(i));
    git.git(other, {"push", "-q", "origin", "main"});
    git.commit(tracking, "mine 1");
    git.commit(tracking, "mine 2");
    // Behind is counted against the local record of origin/main. Without this fetch the 13 pushed
    // commits would be unknown here and the count would be 0.
    git.git(tracking, {"fetch", "-q"});

    // With no commit yet, status still names the branch "main", but there is nothing for a main
    // branch to refer to, hence the empty value in the table.
    std::filesystem::path unborn = git.repository("unborn");
    std::filesystem::path detached = git.committed("detached", {{"a.txt", "a"}});
    git.git(detached, {"checkout", "-q", "--detach"});
    std::filesystem::path release = cloned("release");
    // The dot in the name matters: status prints "release-1.2...origin/release-1.2", so the branch
    // ends at the three dots and not at the first one.
    git.git(release, {"checkout", "-q", "-b", "release-1.2"});
    git.git(release, {"push", "-q", "-u", "origin", "release-1.2"});
    std::filesystem::path changed = git.committed("changed", {{"a.txt", "a"}});
    // One modified file and two untracked entries, "b.txt" and the new folder "c", make the
    // expected 3.
    git.write(changed, "a.txt", "changed");
    git.write(changed, "b.txt", "new");
    git.write(changed, "c/d.txt", "new");
    // This repository has no remote and neither a "main" nor a "master", so no main branch is
    // found even though "trunk" is checked out.
    std::filesystem::path trunk = git.committed("trunk", {{"docs/guide.md", "# Guide"}}, "trunk");
    std::filesystem::path master = cloned("master", "trunk");
    // A local "master" is preferred to the remote's "trunk". The next repository has no such
    // branch and falls back to "origin/trunk".
    git.git(master, {"checkout", "-q", "-b", "master"});
    std::filesystem::path remoteOnly = cloned("remote-only", "trunk");

    struct Case {
        std::filesystem::path folder;
        std::optional<std::string> branch;
        std::int64_t changed, ahead, behind;
        std::optional<std::string> mainBranch;
    };
    for (const Case& c : {
             Case{tracking, "main", 0, 2, 13, "main"},
             Case{unborn, "main", 0, 0, 0, std::nullopt},
             Case{detached, "HEAD (no branch)", 0, 0, 0, "main"},
             Case{release, "release-1.2", 0, 0, 0, "main"},
             Case{changed, "main", 3, 0, 0, "main"},
             Case{trunk, "trunk", 0, 0, 0, std::nullopt},
             Case{master, "master", 0, 0, 0, "master"},
             Case{remoteOnly, "trunk", 0, 0, 0, "origin/trunk"},
         }) {
        SCOPED_TRACE(c.folder.filename().string());
        ProjectFacts facts = ProjectFacts::read(c.folder.string(), true);
        EXPECT_TRUE(facts.isRepository);
        EXPECT_EQ(facts.branch, c.branch);
        EXPECT_EQ(facts.changed, c.changed);
        EXPECT_EQ(facts.ahead, c.ahead);
        EXPECT_EQ(facts.behind, c.behind);
        EXPECT_EQ(facts.mainBranch, c.mainBranch);
    }
    // Without a main branch there are no documents, though "trunk" has some.
    EXPECT_TRUE(ProjectFacts::read(trunk.string(), true).docs.empty());
}

TEST_F(Facts, AFolderWithoutGitStartsNoProcess) {
    testing::GitShim shim(scratch.path());
    std::filesystem::path plain = scratch.folder("plain");
    // The result equals a default-constructed ProjectFacts, so a folder without git can be told by
    // isRepository and carries no leftover values.
    EXPECT_EQ(ProjectFacts::read(plain.string(), true, GitCommand(shim.program())), ProjectFacts{});
    EXPECT_EQ(shim.count(), 0u);
    // A repository without documents asked for costs status (and the guard's look at the
    // repository's drivers before it) and the main-branch look-up.
    std::filesystem::path repo = git.committed("repo", {{"a.txt", "a"}});
    ProjectFacts::read(repo.string(), false, GitCommand(shim.program()));
    // The count was still 0 after the plain folder, and the commit above ran through the sandbox
    // and not the shim, so all three starts belong to this one read.
    EXPECT_EQ(shim.count(), 3u);
}

TEST_F(Facts, DocumentsComeFromTheMainBranchInDisplayOrderWithTheirTitles) {
    std::filesystem::path repo = git.committed(
        "site", {{"docs/README.md", "intro\n# Read me\n"},
                 {"docs/guide/index.md", "# Guide\r\nbody\r\n"},
                 {"docs/step10.md", "no heading here"},
                 {"docs/step2.md", "---\ntitle: x\n# not this\n---\n## Setup\n"},
                 {"docs/caf\xc3\xa9.md", "#\n#Install\n"},
                 {"docs/notes.txt", "# Notes"},
                 {"notes.md", "# Outside docs"}});
    // The working copy moves to a branch without the README: the list still follows main.
    git.git(repo, {"checkout", "-q", "-b", "feature/x"});
    // Only the feature branch loses the README. A list made from the working copy or from HEAD
    // would miss it.
    std::filesystem::remove(repo / "docs" / "README.md");
    git.commit(repo, "drop the readme");

    ProjectFacts facts = ProjectFacts::read(repo.string(), true);
    EXPECT_EQ(facts.branch, "feature/x");
    // Index files come first, then the rest by name with 2 before 10. "step10.md" has no heading
    // and takes its title from its file name. "notes.txt" is no Markdown file and "notes.md" lies
    // outside "docs", so both are left out. Git quotes non-ASCII paths by default, yet the
    // accented one must come back as its plain bytes.
    std::vector<ProjectFacts::Doc> expected{{"docs/guide/index.md", "Guide"},
                                            {"docs/README.md", "Read me"},
                                            {"docs/caf\xc3\xa9.md", "Install"},
                                            {"docs/step2.md", "Setup"},
                                            {"docs/step10.md", "Step10"}};
    EXPECT_EQ(facts.docs, expected);
    // Read without documents, the same facts carry none.
    EXPECT_TRUE(ProjectFacts::read(repo.string(), false).docs.empty());
}

TEST_F(Facts, AtMostSixtyDocuments) {
    std::vector<std::pair<std::string, std::string>> files;
    // Starting at 100 gives every name three digits, so text order and number order agree. The
    // first 60 are then d100 to d159.
    for (int i = 0; i < 70; ++i) files.push_back({"docs/d" + std::to_string(100 + i) + ".md", "# D"});
    std::filesystem::path repo = git.committed("many", files);
    ProjectFacts facts = ProjectFacts::read(repo.string(), true);
    ASSERT_EQ(facts.docs.size(), 60u);
    EXPECT_EQ(facts.docs.back().path, "docs/d159.md");
}

TEST(FactsText, Headings) {
    struct Case {
        std::string text;
        std::optional<std::string> heading;
    };
    // Front matter counts only when "---" is the very first line, so a later "---" is just a rule,
    // and a block that never closes yields no heading. A bare "#" is passed over, while "#Install"
    // counts without a space. Trimming covers the carriage return as well as the no-break and em
    // spaces of the last case.
    for (const Case& c : {
             Case{"---\nkey: 1\n# inside\n---\n## Setup\n", "Setup"},
             Case{"#\n#Install\n", "Install"},
             Case{"# Setup\r\nmore\r\n", "Setup"},
             Case{"text\n  ###   Deep  \t\n", "Deep"},
             Case{"intro\n---\n# After a rule\n", "After a rule"},
             Case{"no heading", std::nullopt},
             Case{"---\nonly front matter\n", std::nullopt},
             Case{"\xc2\xa0# Spaced\xe2\x80\x83\n", "Spaced"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProjectFacts::heading(c.text), c.heading);
    }
}

TEST(FactsText, NamesIndexesAndFolders) {
    // The folder and extension are dropped, "-" and "_" become spaces, and only the first letter
    // is raised.
    EXPECT_EQ(ProjectFacts::prettyName("docs/getting-started.md"), "Getting started");
    EXPECT_EQ(ProjectFacts::prettyName("my_api-notes.mdx"), "My api notes");
    // The first letter takes two bytes in UTF-8, so raising it has to work on the character: C3 A9
    // becomes C3 89.
    EXPECT_EQ(ProjectFacts::prettyName("docs/\xc3\xa9t\xc3\xa9_notes.md"), "\xc3\x89t\xc3\xa9 notes");
    EXPECT_TRUE(ProjectFacts::isIndex("docs/README.md"));
    EXPECT_TRUE(ProjectFacts::isIndex("docs/guide/Index.markdown"));
    // The whole name before the extension has to match, whatever its case; merely beginning with
    // "readme" is not enough.
    EXPECT_FALSE(ProjectFacts::isIndex("docs/readme-old.md"));
    EXPECT_EQ((ProjectFacts::Doc{"readme.md", ""}.folder()), std::nullopt);
    EXPECT_EQ((ProjectFacts::Doc{"docs/a/b.md", ""}.folder()), "docs/a");
    // A doubled slash is folded into one, so both spellings give the same folder.
    EXPECT_EQ((ProjectFacts::Doc{"docs//a/b.md", ""}.folder()), "docs/a");
}

TEST(FactsText, StatusHeaders) {
    struct Case {
        std::string status;
        std::optional<std::string> branch;
        std::int64_t changed, ahead, behind;
    };
    for (const Case& c : {
             Case{"## main...origin/main [ahead 2, behind 13]\n M a\n", "main", 1, 2, 13},
             Case{"## No commits yet on main\n", "main", 0, 0, 0},
             Case{"## HEAD (no branch)\n", "HEAD (no branch)", 0, 0, 0},
             Case{"## release-1.2...origin/release-1.2\n M a\n?? b\n?? c\n", "release-1.2", 3, 0, 0},
             Case{"## main...origin/main [behind 99999999999999999999]\n", "main", 0, 0, 0},
             Case{"no header\n M a\n", std::nullopt, 1, 0, 0},
         }) {
        SCOPED_TRACE(c.status);
        // applyStatus() fills in the object it is given, so each case starts from fresh facts.
        ProjectFacts facts;
        applyStatus(facts, c.status);
        EXPECT_EQ(facts.branch, c.branch);
        EXPECT_EQ(facts.changed, c.changed);
        EXPECT_EQ(facts.ahead, c.ahead);
        EXPECT_EQ(facts.behind, c.behind);
    }
}

TEST(FactsText, JSONFormAndItsRequiredKeys) {
    ProjectFacts facts{true, "main", 3, 1, 0, std::nullopt, {{"docs/a.md", "A"}}};
    Data bytes = encodeJSON(facts);
    // The text is compared exactly: keys keep this order, "/" is written as "\/", and the empty
    // mainBranch is left out instead of being written as null.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              R"({"isRepository":true,"branch":"main","changed":3,"ahead":1,"behind":0,"docs":[{"path":"docs\/a.md","title":"A"}]})");
    // The key left out above must read back as an empty value for the two to be equal.
    EXPECT_EQ(decodeJSON<ProjectFacts>(bytes), facts);
    // Each text breaks one rule: "docs" is missing, "isRepository" is a string, and a document
    // lacks its "title". Each must throw instead of falling back to a default.
    for (std::string text : {R"({"isRepository":true,"changed":1,"ahead":0,"behind":0})",
                             R"({"isRepository":"yes","changed":1,"ahead":0,"behind":0,"docs":[]})",
                             R"({"isRepository":true,"changed":1,"ahead":0,"behind":0,"docs":[{"path":"a"}]})"}) {
        SCOPED_TRACE(text);
        // The span only views the bytes of `text`, which lives until the end of the loop body and
        // so outlasts the decoding.
        EXPECT_THROW(decodeJSON<ProjectFacts>(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
                     DecodingError);
    }
}

}  // namespace
}  // namespace vexo::workbench
