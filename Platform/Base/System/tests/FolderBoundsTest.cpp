// The one rule for entries of a folder the person named: links that leave the folder count as
// outside, links that stay count as their target.

#include "Base/FolderBounds.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vexo::base {
namespace {

using vexo::testing::ScratchFolder;

// Fills a folder with plain files and links that stay inside, leave it or lead nowhere, then
// checks which ones FolderBounds admits. An admitted entry comes back as its real path, so results
// are compared with the canonical folder. Anything else gives nothing.
TEST(FolderBounds, OnlyRealPathsBelowTheFolderAreInside) {
    ScratchFolder scratch;
    const std::filesystem::path folder = scratch / "library";
    std::filesystem::create_directories(folder / "docs");
    std::ofstream(folder / "docs" / "a.md") << "a";
    std::ofstream(scratch / "secret.md") << "outside";
    std::filesystem::create_symlink(scratch / "secret.md", folder / "docs" / "escape.md");
    std::filesystem::create_symlink("../../secret.md", folder / "docs" / "relative.md");
    std::filesystem::create_symlink("a.md", folder / "docs" / "alias.md");
    // The target would lie inside, but with no file there it has no real path to admit.
    std::filesystem::create_symlink("missing.md", folder / "docs" / "dangling.md");
    std::filesystem::create_directory_symlink(scratch.path(), folder / "up");
    std::filesystem::create_directories(scratch / "library-other");
    std::ofstream(scratch / "library-other" / "b.md") << "b";
    // "library-other" starts with the text "library", so comparing paths as plain strings would
    // wrongly admit it.
    std::filesystem::create_symlink(scratch / "library-other" / "b.md", folder / "prefix.md");

    const FolderBounds bounds(folder);
    const std::filesystem::path real = std::filesystem::canonical(folder);
    EXPECT_EQ(bounds.inside(folder / "docs" / "a.md"), real / "docs" / "a.md");
    EXPECT_EQ(bounds.inside(folder / "docs" / "alias.md"), real / "docs" / "a.md");
    // The last entry, ".", is the folder itself, which does not count as inside.
    for (const char* outside : {"docs/escape.md", "docs/relative.md", "docs/dangling.md", "up/secret.md", "prefix.md",
                                "docs/../../secret.md", "."})
        EXPECT_FALSE(bounds.inside(folder / outside)) << outside;
    EXPECT_FALSE(FolderBounds(scratch / "missing").inside(scratch / "missing" / "a.md"));
}

}  // namespace
}  // namespace vexo::base
