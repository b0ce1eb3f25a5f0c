// The global instruction links under a temporary home: where each agent reads, each state, and
// the install that replaces an agent's file with a link to the library's.

#include "CuebookFixture.h"

#include <gmock/gmock.h>

namespace cuebook::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using State = GlobalTarget::State;

// Checks which file each agent reads its global instructions from, how the store judges what lies
// at that path, and what installing does to it. The constructor makes a library with one global
// prompt and keeps a copy of that prompt, which the tests pass back to the store. Targets are
// worked out from the disk each time they are asked for, so a test can change files and ask again
// without a reload. Files meant for the agents go under the scratch folder's home.
class LinksTest : public CuebookFixture {
protected:
    // The file must exist before the library is added, and the load must be done before the prompt
    // is looked up, because the result is dereferenced at once.
    LinksTest() {
        scratch.file("lib/global/AGENTS.md", "Be brief.\n");
        make().add((scratch / "lib").string());
        settled(1);
        global = *prompt("global/AGENTS.md");
    }

    // The states come in the store's order of agents: Claude Code, Codex, Copilot CLI. The lists
    // the tests expect rely on it.
    std::vector<State> states() {
        std::vector<State> all;
        for (const GlobalTarget& target : store->globalTargets(global)) all.push_back(target.state);
        return all;
    }
    // Asks the store afresh, so the state in the result is that of the disk at this moment. An
    // agent that isn't found throws, which fails the test at that point.
    GlobalTarget target(GlobalTarget::Agent agent) {
        for (const GlobalTarget& target : store->globalTargets(global))
            if (target.agent == agent) return target;
        throw std::logic_error("no target");
    }
    fs::path homePath(const std::string& relative) const { return scratch / "home" / relative; }

    // These members are initialised before the constructor's body runs, so the store is made and
    // asked with all three variables unset.
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", std::nullopt};
    vexo::testing::ScopedEnvironment codex{"CODEX_HOME", std::nullopt};
    vexo::testing::ScopedEnvironment copilot{"COPILOT_HOME", std::nullopt};
    Prompt global;
};

TEST_F(LinksTest, EachAgentReadsInItsOwnHome) {
    // Each case gives the three variables and the paths expected below the home: unset, empty, and
    // set to a folder. Empty must act like unset.
    const struct {
        std::optional<std::string> claude, codex, copilot;
        std::vector<std::string> paths;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt,
         {".claude/CLAUDE.md", ".codex/AGENTS.md", ".copilot/copilot-instructions.md"}},
        {"", "", "", {".claude/CLAUDE.md", ".codex/AGENTS.md", ".copilot/copilot-instructions.md"}},
        {"cc", "cx", "cp", {"cc/CLAUDE.md", "cx/AGENTS.md", "cp/copilot-instructions.md"}},
    };
    for (const auto& c : cases) {
        // Unset and empty pass through as they are; a name such as cc becomes the full path of
        // that folder in the temporary home.
        auto under = [&](const std::optional<std::string>& value) -> std::optional<std::string> {
            if (!value || value->empty()) return value;
            return (scratch / "home" / *value).string();
        };
        // These cover the fixture's own settings for one round of the loop and end with it, so no
        // case leaks into the next.
        vexo::testing::ScopedEnvironment a{"CLAUDE_CONFIG_DIR", under(c.claude)};
        vexo::testing::ScopedEnvironment b{"CODEX_HOME", under(c.codex)};
        vexo::testing::ScopedEnvironment d{"COPILOT_HOME", under(c.copilot)};
        std::vector<std::string> paths;
        std::vector<std::string> names;
        for (const GlobalTarget& target : store->globalTargets(global)) {
            paths.push_back(fs::relative(target.path, scratch / "home").string());
            names.push_back(target.id());
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_THAT(names, ElementsAre("Claude Code", "Codex", "Copilot CLI"));
    }
}

TEST_F(LinksTest, StatesFollowWhatIsAtEachPath) {
    const fs::path library = scratch / "lib" / "global" / "AGENTS.md";
    EXPECT_THAT(states(), ElementsAre(State::missing, State::missing, State::missing));

    scratch.file("home/.claude/CLAUDE.md", "Be brief.\n");
    scratch.file("home/.codex/AGENTS.md", "Be long.\n");
    scratch.file("copy.md", "Be brief.\n");
    fs::create_directories(homePath(".copilot"));
    fs::create_symlink(scratch / "copy.md", homePath(".copilot/copilot-instructions.md"));
    // A plain file is judged by its text, but a link by where it leads: the third target reads the
    // same words as the library's file and still differs, because it leads to a copy.
    EXPECT_THAT(states(), ElementsAre(State::same, State::differs, State::differs));

    fs::remove(homePath(".copilot/copilot-instructions.md"));
    // A link to a link that ends at the library's file counts as linked. The folder put at the
    // Codex path below counts as different, not as missing.
    fs::create_symlink(library, scratch / "hop.md");
    fs::create_symlink(scratch / "hop.md", homePath(".copilot/copilot-instructions.md"));
    fs::remove(homePath(".codex/AGENTS.md"));
    fs::create_directory(homePath(".codex/AGENTS.md"));
    EXPECT_THAT(states(), ElementsAre(State::same, State::differs, State::linked));

    fs::remove(homePath(".claude/CLAUDE.md"));
    // A link that leads nowhere counts as missing, although something is at the path.
    fs::create_symlink(scratch / "nowhere", homePath(".claude/CLAUDE.md"));
    EXPECT_EQ(target(GlobalTarget::Agent::claude).state, State::missing);
}

TEST_F(LinksTest, InstallingMakesAFolderAndALinkToTheLibraryPath) {
    // There is no .codex folder yet, so installing has to make it before the link.
    store->install(global, target(GlobalTarget::Agent::codex));
    EXPECT_TRUE(fs::is_symlink(homePath(".codex/AGENTS.md")));
    EXPECT_EQ(fs::read_symlink(homePath(".codex/AGENTS.md")), scratch / "lib" / "global" / "AGENTS.md");
    EXPECT_THAT(states(), ElementsAre(State::missing, State::linked, State::missing));
    EXPECT_THAT(logged("global.install"),
                ElementsAre("Codex \u2192 " + (scratch / "lib" / "global" / "AGENTS.md").string()));

    // Installing over a link that is already right counts once more, puts nothing in the Trash and
    // reports no error.
    store->install(global, target(GlobalTarget::Agent::codex));
    EXPECT_EQ(store->installs.peek(), 2);
    EXPECT_TRUE(trashed().empty());
    EXPECT_FALSE(store->error.peek());
}

TEST_F(LinksTest, InstallingMovesAFileToTheTrashAndDropsAnOldLink) {
    scratch.file("home/.claude/CLAUDE.md", "Mine.\n");
    scratch.file("other.md", "Be brief.\n");
    fs::create_directories(homePath(".copilot"));
    fs::create_symlink(scratch / "other.md", homePath(".copilot/copilot-instructions.md"));
    fs::create_directories(homePath(".codex"));
    fs::create_symlink(scratch / "nowhere", homePath(".codex/AGENTS.md"));

    // The targets are listed once before the loop, so each install gets the state seen before any
    // of them ran: a file, a link that leads nowhere, and a link to another file.
    for (const GlobalTarget& each : store->globalTargets(global)) store->install(global, each);
    EXPECT_THAT(states(), ElementsAre(State::linked, State::linked, State::linked));
    // The Trash receives the one real file, with its text intact. The old links are dropped, and
    // the file one of them led to stays as it was.
    EXPECT_THAT(trashed(), ElementsAre("CLAUDE.md"));
    EXPECT_EQ(vexo::base::readTextFile(scratch / "data" / "Trash" / "files" / "CLAUDE.md"), "Mine.\n");
    EXPECT_EQ(vexo::base::readTextFile(scratch / "other.md"), "Be brief.\n");
    EXPECT_EQ(store->installs.peek(), 3);
}

TEST_F(LinksTest, AFailedInstallSaysSoAndStillCounts) {
    // A plain file takes the name of the folder, so the folder can't be made and the install
    // fails.
    scratch.file("home/.claude", "a file where the folder should be");
    store->install(global, target(GlobalTarget::Agent::claude));
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), HasSubstr("Couldn't install for Claude Code: "));
    // The counter goes up after a failure too, while the log gets an entry for a success alone.
    EXPECT_EQ(store->installs.peek(), 1);
    EXPECT_TRUE(logged("global.install").empty());
}

TEST_F(LinksTest, APromptOfNoConfiguredLibraryHasNoTargets) {
    Prompt stray = global;
    // A random id matches no library, so there is no file to link to. Unlike a failed install,
    // this one returns before it is counted.
    stray.library = vexo::UUID::random();
    EXPECT_TRUE(store->globalTargets(stray).empty());
    store->install(stray, target(GlobalTarget::Agent::claude));
    EXPECT_EQ(store->installs.peek(), 0);
}

}  // namespace
}  // namespace cuebook::testing
