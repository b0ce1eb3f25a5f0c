// The scan of one library folder: what is listed, as what, and what is passed over.

#include "Library/PromptScan.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace cuebook {
namespace {

namespace fs = std::filesystem;

struct Listed {
    std::string relative;
    Prompt::Kind kind;
    std::vector<std::string> section;
    std::string title;
    friend bool operator==(const Listed&, const Listed&) = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
    return out << listed.relative << " (" << static_cast<int>(listed.kind) << ") " << listed.title;
}

std::vector<Listed> listed(const PromptLibrary& library) {
    std::vector<Listed> all;
    for (const Prompt& p : scan(library)) all.push_back({p.relative, p.kind, p.section, p.title});
    return all;
}

class ScanTest : public ::testing::Test {
protected:
    PromptLibrary library() const { return {vexo::UUID::random(), "Test", root.string(), std::nullopt}; }

    vexo::testing::ScratchFolder scratch;
    const fs::path root = scratch / "lib";
};

TEST_F(ScanTest, ListsPromptsSkillsAndGlobalInstructionsByPlace) {
    for (const char* file : {"README.md", "Claude.md", "agents.md", "LICENSE.md", "Notes.MD", "notes.txt", "b-first.md",
                             "notes/README.md", "skills/review.md", "skills/review/SKILL.md",
                             "skills/review/NOTES.md", "skills/review/references/style.md", "skills/lower/skill.md",
                             "skills/code-review/SKILL.md", "global/AGENTS.md", "global/other.md", "Global/AGENTS.md",
                             "Src/kept.md", "src/skipped.md", "tests/skipped.md", "node_modules/x.md", "site/x.md",
                             "bin/x.md", "deep/site/x.md", ".hidden/x.md", ".dot.md", "Tests/kept.md"})
        scratch.file((fs::path("lib") / file).string(), "");
    scratch.file("lib/skills/review/SKILL.md", "---\nname: Review\n---\n# Ignored\n");
    scratch.file("lib/global/AGENTS.md", "# Not the title\n");

    const std::vector<Listed> expected{
        {"b-first.md", Prompt::Kind::prompt, {}, "B First"},
        {"Notes.MD", Prompt::Kind::prompt, {}, "Notes"},
        {"Global/AGENTS.md", Prompt::Kind::prompt, {"Global"}, "Global"},
        {"Src/kept.md", Prompt::Kind::prompt, {"Src"}, "Kept"},
        {"Tests/kept.md", Prompt::Kind::prompt, {"Tests"}, "Kept"},
        {"global/AGENTS.md", Prompt::Kind::global, {"global"}, "Global Instructions"},
        {"global/other.md", Prompt::Kind::prompt, {"global"}, "Other"},
        {"notes/README.md", Prompt::Kind::prompt, {"notes"}, "Readme"},
        {"skills/code-review/SKILL.md", Prompt::Kind::skill, {"skills"}, "code-review"},
        {"skills/review/SKILL.md", Prompt::Kind::skill, {"skills"}, "Review"},
        {"skills/review.md", Prompt::Kind::prompt, {"skills"}, "Review"},
    };
    EXPECT_EQ(listed(library()), expected);
}

TEST_F(ScanTest, AMissingFolderIsMadeAndListsNothing) {
    EXPECT_TRUE(scan(library()).empty());
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(ScanTest, ReadsTheWholeTextAsBody) {
    scratch.file("lib/a.md", "# A\n\nBody é\n");
    const std::vector<Prompt> prompts = scan(library());
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].body, "# A\n\nBody é\n");
    EXPECT_EQ(prompts[0].id(), prompts[0].library.toString() + "/a.md");
}

TEST_F(ScanTest, PassesOverDevicesFifosLinksToThemAndBadText) {
    scratch.file("lib/good.md", "# Good\n");
    scratch.file("lib/latin1.md", "caf\xE9\n");
    fs::create_symlink("/dev/zero", root / "zero.md");
    fs::create_symlink("/dev/null", root / "null.md");
    ASSERT_EQ(::mkfifo((root / "pipe.md").c_str(), 0600), 0);
    fs::create_symlink(root / "pipe.md", root / "to-pipe.md");
    fs::create_symlink(root / "nowhere", root / "dangling.md");
    fs::create_symlink(root / "good.md", root / "alias.md");

    std::vector<std::string> titles;
    for (const Prompt& p : scan(library())) titles.push_back(p.relative);
    EXPECT_EQ(titles, (std::vector<std::string>{"alias.md", "good.md"}));
}

TEST_F(ScanTest, DoesNotEnterLinkedFolders) {
    scratch.file("lib/inner/a.md", "# A\n");
    fs::create_directory_symlink(root, root / "inner" / "loop");
    std::vector<std::string> relatives;
    for (const Prompt& p : scan(library())) relatives.push_back(p.relative);
    EXPECT_EQ(relatives, (std::vector<std::string>{"inner/a.md"}));
}

}  // namespace
}  // namespace cuebook
