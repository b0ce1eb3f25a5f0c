// The store: the library list and its stored form, reloading and watching, and the prompt files.

#include "CuebookFixture.h"

#include "Base/UserFolders.h"

#include <gmock/gmock.h>

#include <chrono>

namespace cuebook::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class StoreTest : public CuebookFixture {
protected:
    // A store with one library at lib/ holding the files.
    PromptLibrary withLibrary(std::vector<std::pair<std::string, std::string>> files = {}) {
        for (const auto& [name, text] : files) scratch.file((fs::path("lib") / name).string(), text);
        fs::create_directories(scratch / "lib");
        make().add((scratch / "lib").string());
        settled(1);
        return store->libraries.peek().back();
    }
};

TEST_F(StoreTest, AFirstLaunchShowsLocalWithoutStoringIt) {
    make();
    ASSERT_EQ(store->libraries.peek().size(), 1u);
    const PromptLibrary first = store->libraries.peek().front();
    EXPECT_EQ(first.name, "Local");
    EXPECT_EQ(first.path, vexo::base::abbreviatingHome((data / "Prompts").string()));
    EXPECT_FALSE(stored());
    EXPECT_EQ(store->scans(), 0);

    scope->dispose();
    make();
    EXPECT_NE(store->libraries.peek().front().id, first.id);
}

TEST_F(StoreTest, WithoutADataFolderLocalLivesInTheTemporaryFolder) {
    host->dataFolders.clear();
    make();
    EXPECT_EQ(store->local().path, vexo::base::abbreviatingHome((fs::temp_directory_path() / "vexo-prompts").string()));
}

TEST_F(StoreTest, AnUnreadableStoredEntryCostsOnlyItself) {
    const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    const std::string bytes = R"([{"id":")" + id + R"(","name":"Kept","path":"~/kept"},{"id":"nope","name":"Bad"},7])";
    host->storage[{"prompts", "libraries"}] = vexo::Data(bytes.begin(), bytes.end());
    make();
    ASSERT_EQ(store->libraries.peek().size(), 1u);
    EXPECT_EQ(store->libraries.peek().front().name, "Kept");
    EXPECT_EQ(store->libraries.peek().front().id.toString(), id);
    EXPECT_FALSE(logged("library.unreadable").empty());

    // The next save writes only what was read; the stored bytes were kept aside first.
    store->add((scratch / "other").string());
    auto aside = host->storage.find({"prompts", "libraries.unreadable"});
    ASSERT_NE(aside, host->storage.end());
    EXPECT_EQ(std::string(aside->second.begin(), aside->second.end()), bytes);
    EXPECT_THAT(*stored(), HasSubstr("\"Kept\""));
    EXPECT_THAT(*stored(), HasSubstr("\"other\""));
}

TEST_F(StoreTest, AFolderIsAddedOnceWhetherWrittenWithATildeOrInFull) {
    fs::create_directories(scratch / "home" / "Prompts" / "Work");
    make();
    store->add((scratch / "home" / "Prompts" / "Work").string());
    store->add("~/Prompts/Work");
    ASSERT_EQ(store->libraries.peek().size(), 1u);
    EXPECT_EQ(store->libraries.peek().front().path, "~/Prompts/Work");
    EXPECT_EQ(store->libraries.peek().front().name, "Work");
    EXPECT_THAT(logged("library.add"), ElementsAre("~/Prompts/Work"));
    EXPECT_EQ(*stored(), R"([{"id":")" + store->libraries.peek().front().id.toString() +
                             R"(","name":"Work","path":"~\/Prompts\/Work"}])");
}

TEST_F(StoreTest, AnUntouchedLocalLibraryGivesWayToARealOne) {
    const struct {
        std::vector<std::string> entries;
        std::size_t libraries;
    } cases[] = {
        {{}, 1},
        {{".DS_Store", ".cache/"}, 1},
        {{".secret.md"}, 2},
        {{"note.txt"}, 2},
        {{"folder/"}, 2},
    };
    for (const auto& c : cases) {
        fs::remove_all(data);
        host->storage.clear();
        make();
        fs::create_directories(data / "Prompts");
        for (const std::string& entry : c.entries)
            entry.ends_with("/") ? (void)fs::create_directories(data / "Prompts" / entry)
                                 : (void)scratch.file((fs::path("plugin") / "Prompts" / entry).string(), "");
        store->add((scratch / "work").string());
        EXPECT_EQ(store->libraries.peek().size(), c.libraries) << ::testing::PrintToString(c.entries);
        scope->dispose();
    }
}

TEST_F(StoreTest, RemovingTheLastLibraryLeavesAFreshLocalAndUpdateNeedsAKnownID) {
    const PromptLibrary added = withLibrary();
    const std::size_t stores = host->stores.size();
    store->update(PromptLibrary{vexo::UUID::random(), "Nobody", "~/x", std::nullopt});
    EXPECT_EQ(host->stores.size(), stores);

    PromptLibrary renamed = added;
    renamed.name = "Renamed";
    store->update(renamed);
    EXPECT_EQ(store->libraries.peek().front().name, "Renamed");

    store->remove(added.id);
    ASSERT_EQ(store->libraries.peek().size(), 1u);
    EXPECT_EQ(store->libraries.peek().front().name, "Local");
    EXPECT_TRUE(fs::is_directory(scratch / "lib"));
}

TEST_F(StoreTest, NewPromptsTakeTheNextFreeUntitledName) {
    const PromptLibrary library = withLibrary({{"untitled.md", "x"}, {"untitled-2.md", "y"}});
    std::optional<Prompt> made = store->create(library.id, {});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->relative, "untitled-3.md");
    EXPECT_EQ(made->title, "Untitled");
    EXPECT_EQ(vexo::base::readTextFile(scratch / "lib" / "untitled-3.md"), "# Untitled\n\n");
    EXPECT_EQ(store->prompts.peek().back(), *made);
    EXPECT_THAT(logged("create"), ElementsAre("untitled-3.md"));

    std::optional<Prompt> inSection = store->create(library.id, {"team", "daily"});
    ASSERT_TRUE(inSection);
    EXPECT_EQ(inSection->relative, "team/daily/untitled.md");
    EXPECT_TRUE(fs::is_regular_file(scratch / "lib" / "team" / "daily" / "untitled.md"));
    EXPECT_FALSE(store->create(vexo::UUID::random(), {}));
}

TEST_F(StoreTest, ACreateThatCannotWriteSaysSo) {
    const PromptLibrary library = withLibrary();
    scratch.file("lib/blocked", "a file where a folder should be");
    EXPECT_FALSE(store->create(library.id, {"blocked"}));
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), HasSubstr("Couldn't create a prompt: "));
}

TEST_F(StoreTest, RenamingGivesTheTitlesNameAndNeverReplaces) {
    const PromptLibrary library = withLibrary({{"untitled.md", "# Weekly Review\n"}, {"untitled-2.md", "# Weekly Review\n"},
                                               {"weekly.md", "# Weekly\n"}, {"punct.md", "# ?!\n"}});
    std::optional<Prompt> moved = store->renameFile(*prompt("untitled.md"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->relative, "weekly-review.md");
    EXPECT_TRUE(fs::exists(scratch / "lib" / "weekly-review.md"));
    EXPECT_FALSE(fs::exists(scratch / "lib" / "untitled.md"));
    EXPECT_FALSE(prompt("untitled.md"));
    EXPECT_EQ(store->prompts.peek().back(), *moved);

    // Taken: nothing moves and the file at the name keeps its text.
    EXPECT_FALSE(store->renameFile(*prompt("untitled-2.md")));
    EXPECT_TRUE(fs::exists(scratch / "lib" / "untitled-2.md"));
    EXPECT_EQ(vexo::base::readTextFile(scratch / "lib" / "weekly-review.md"), "# Weekly Review\n");

    EXPECT_FALSE(store->renameFile(*prompt("weekly.md")));  // already its own name
    EXPECT_FALSE(store->renameFile(*prompt("punct.md")));   // no usable name
    EXPECT_TRUE(logged("create").empty());
}

TEST_F(StoreTest, ADanglingLinkAtTheNewNameIsNotReplaced) {
    withLibrary({{"untitled.md", "# Weekly Review\n"}});
    fs::create_symlink(scratch / "elsewhere", scratch / "lib" / "weekly-review.md");
    EXPECT_FALSE(store->renameFile(*prompt("untitled.md")));
    EXPECT_TRUE(fs::is_symlink(scratch / "lib" / "weekly-review.md"));
    EXPECT_TRUE(fs::exists(scratch / "lib" / "untitled.md"));
}

TEST_F(StoreTest, SkillsAndGlobalInstructionsAreNeverRenamed) {
    withLibrary({{"skills/untitled/SKILL.md", "# Named\n"}, {"global/AGENTS.md", "# Named\n"}});
    EXPECT_FALSE(store->renameFile(*prompt("skills/untitled/SKILL.md")));
    EXPECT_FALSE(store->renameFile(*prompt("global/AGENTS.md")));
}

TEST_F(StoreTest, WritingUpdatesBodyAndTitleButNotTheName) {
    withLibrary({{"a.md", "# Old\n"}, {"global/AGENTS.md", "# G\n"}});
    store->write(*prompt("a.md"), "# New heading\n");
    EXPECT_EQ(vexo::base::readTextFile(scratch / "lib" / "a.md"), "# New heading\n");
    ASSERT_TRUE(prompt("a.md"));
    EXPECT_EQ(prompt("a.md")->title, "New heading");
    EXPECT_EQ(prompt("a.md")->body, "# New heading\n");

    store->write(*prompt("global/AGENTS.md"), "# Something else\n");
    EXPECT_EQ(prompt("global/AGENTS.md")->title, "Global Instructions");
    EXPECT_FALSE(store->error.peek());
}

TEST_F(StoreTest, AFailedWriteKeepsThePromptAndSaysSo) {
    withLibrary({{"a.md", "# Old\n"}});
    const Prompt before = *prompt("a.md");
    fs::remove_all(scratch / "lib");
    scratch.file("lib", "a file where the folder was");
    store->write(before, "# New\n");
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), HasSubstr("Couldn't save a.md: "));
    EXPECT_EQ(prompt("a.md")->body, "# Old\n");
}

TEST_F(StoreTest, TrashingASkillTakesItsFolderAndGlobalOnlyItsFile) {
    withLibrary({{"skills/review/SKILL.md", "# R\n"}, {"skills/review/references/x.md", "x"},
                 {"global/AGENTS.md", "# G\n"}, {"global/other.md", "# O\n"}});
    store->trash(*prompt("skills/review/SKILL.md"));
    EXPECT_FALSE(fs::exists(scratch / "lib" / "skills" / "review"));
    EXPECT_TRUE(fs::exists(scratch / "data" / "Trash" / "files" / "review" / "references" / "x.md"));
    EXPECT_FALSE(prompt("skills/review/SKILL.md"));

    store->trash(*prompt("global/AGENTS.md"));
    EXPECT_TRUE(fs::exists(scratch / "lib" / "global" / "other.md"));
    EXPECT_THAT(trashed(), ::testing::UnorderedElementsAre("review", "AGENTS.md"));
    EXPECT_THAT(logged("trash"), ElementsAre("skills/review/SKILL.md", "global/AGENTS.md"));
}

TEST_F(StoreTest, ATrashThatFailsSaysSo) {
    withLibrary({{"a.md", "# A\n"}});
    const Prompt gone = *prompt("a.md");
    fs::remove(scratch / "lib" / "a.md");
    store->trash(gone);
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), HasSubstr("Couldn't move it to the Trash: "));
    EXPECT_TRUE(prompt("a.md"));
}

TEST_F(StoreTest, SectionsAreThoseOfPlainPromptsInOrder) {
    const PromptLibrary library =
        withLibrary({{"b/x.md", ""}, {"a.md", ""}, {"B/y.md", ""}, {"b/c/z.md", ""}, {"b/w.md", ""},
                     {"skills/s/SKILL.md", ""}, {"global/AGENTS.md", ""}});
    using Sections = std::vector<std::vector<std::string>>;
    EXPECT_EQ(store->sections(library.id), (Sections{{}, {"B"}, {"b"}, {"b", "c"}}));
}

TEST_F(StoreTest, ABurstOfFileEventsCausesOneScan) {
    withLibrary({{"a.md", "# A\n"}});
    ASSERT_EQ(store->scans(), 1);
    for (int i = 0; i < 10; ++i) scratch.file("lib/n" + std::to_string(i) + ".md", "# N\n");
    waitFor([&] {
        fixture.loop.advance(20ms);
        return store->scans() == 2 && !store->reading();
    });
    EXPECT_EQ(store->prompts.peek().size(), 11u);
    fixture.loop.advance(2s);
    EXPECT_EQ(store->scans(), 2);
}

TEST_F(StoreTest, ReloadsAskedDuringAScanRunOneMore) {
    withLibrary({{"a.md", "# A\n"}});
    store->reload();
    store->reload();
    store->reload();
    EXPECT_EQ(store->scans(), 2);
    settled(3);
    fixture.loop.advance(1s);
    EXPECT_EQ(store->scans(), 3);
}

TEST_F(StoreTest, ADeletedLibraryFolderComesBackEmpty) {
    withLibrary({{"a.md", "# A\n"}});
    fs::remove_all(scratch / "lib");
    reloaded();
    EXPECT_TRUE(fs::is_directory(scratch / "lib"));
    EXPECT_TRUE(store->prompts.peek().empty());
}

TEST_F(StoreTest, LinksLeavingTheLibraryAreNoPromptsAndASaveKeepsALinkALink) {
    scratch.file("outside.md", "# Outside secret\n");
    fs::create_directories(scratch / "lib" / "docs");
    fs::create_symlink(scratch / "outside.md", scratch / "lib" / "docs" / "escape.md");
    fs::create_symlink("inner.md", scratch / "lib" / "docs" / "alias.md");
    withLibrary({{"docs/inner.md", "# Inner\n"}});
    EXPECT_FALSE(prompt("docs/escape.md"));
    ASSERT_TRUE(prompt("docs/alias.md"));
    ASSERT_TRUE(prompt("docs/inner.md"));

    store->write(*prompt("docs/alias.md"), "# Inner two\n");
    EXPECT_TRUE(fs::is_symlink(scratch / "lib" / "docs" / "alias.md"));
    EXPECT_EQ(vexo::testing::fileContents(scratch / "lib" / "docs" / "inner.md"), "# Inner two\n");

    // A listed prompt whose file became a link out of the library since the scan is not written.
    const Prompt inner = *prompt("docs/inner.md");
    fs::remove(scratch / "lib" / "docs" / "inner.md");
    fs::create_symlink(scratch / "outside.md", scratch / "lib" / "docs" / "inner.md");
    store->write(inner, "# Typed\n");
    ASSERT_TRUE(store->error.peek());
    EXPECT_EQ(*store->error.peek(), "Couldn't save docs/inner.md: it leads outside the library");
    EXPECT_TRUE(fs::is_symlink(scratch / "lib" / "docs" / "inner.md"));
    EXPECT_EQ(vexo::testing::fileContents(scratch / "outside.md"), "# Outside secret\n");
}

}  // namespace
}  // namespace cuebook::testing
