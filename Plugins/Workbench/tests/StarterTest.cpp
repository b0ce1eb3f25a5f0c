// A new project's starter files, byte for byte, with and without hosting.

#include "Hosting/HostingNames.h"
#include "Kit/ULID.h"
#include "Hosting/Starter.h"

#include "Base/FileIO.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vexo::workbench {
namespace {

using vexo::testing::ScratchFolder;

// Runs Starter::write in scratch folders and compares the result on disk with complete expected
// texts, so a single changed byte fails. Complete sorted file lists are compared as well, which
// catches files that should not be there. The id in the application file cannot be known
// beforehand, so it is checked for length and alphabet and then put into the expected text. The
// other tests cover a name that differs from its slug, a project without hosting and a write that
// fails part way.
const std::string starterIndex =
    "<!doctype html>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Demo.Site</title>\n"
    "<style>body{font:16px/1.5 -apple-system,system-ui,sans-serif;max-width:40rem;margin:4rem auto;padding:0 1rem}</style>\n"
    "<h1>Demo.Site</h1>\n"
    "<p>Made with Claude Code.</p>\n";

// Lists regular files only, as paths relative to the folder, so an empty folder left behind would
// not show.
std::vector<std::string> starterFiles(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order. Sorting by bytes puts the dot of .github before the
    // capital R of README.md, and that before index.html.
    std::ranges::sort(files);
    return files;
}

TEST(Starter, AHostedProjectGetsFourExactFiles) {
    ScratchFolder scratch;
    // Neither Sites nor Demo.Site exists yet, so the write has to create the parent folders too.
    std::filesystem::path folder = scratch.path() / "Sites" / "Demo.Site";
    Starter::write(folder.string(), "Demo.Site", hostingSlug("Demo.Site"), true);

    EXPECT_EQ(starterFiles(folder), (std::vector<std::string>{".github/applications/demo.site.yaml",
                                                              ".github/environments/production.yaml", "README.md",
                                                              "index.html"}));
    EXPECT_EQ(base::readTextFile(folder / "README.md"), "# Demo.Site\n\nMade with Claude Code.\n");
    EXPECT_EQ(base::readTextFile(folder / "index.html"), starterIndex);
    EXPECT_EQ(base::readTextFile(folder / ".github/environments/production.yaml"),
              "name: Production\ndescription: Where Demo.Site deploys\n");
    std::string application = base::readTextFile(folder / ".github/applications/demo.site.yaml");
    ASSERT_EQ(application.size(), 4 + 26 + 85u);
    std::string id = application.substr(4, 26);
    EXPECT_TRUE(std::ranges::all_of(id, [](char c) { return ULID::alphabet.find(c) != std::string_view::npos; }));
    EXPECT_EQ(application, "id: " + id +
                               "\nversion: 1\nname: Demo.Site\nkind: pages\nbuild:\n  environment: production\n"
                               "  output: .\n");
}

TEST(Starter, ANameTheSlugShortensAndAPlainProject) {
    ScratchFolder scratch;
    std::filesystem::path web = scratch.path() / "-web";
    Starter::write(web.string(), "-web", hostingSlug("-web"), true);
    // The slug drops the leading hyphen, so the file is web.yaml, while the name inside stays
    // -web.
    std::string application = base::readTextFile(web / ".github/applications/web.yaml");
    // The line breaks on both sides make this match the whole line, not part of one.
    EXPECT_NE(application.find("\nname: -web\n"), std::string::npos);

    std::filesystem::path plain = scratch.path() / "demo";
    std::filesystem::create_directories(plain);
    // An existing README.md is replaced, not kept or added to.
    base::writeFileAtomically(plain / "README.md", "old");
    Starter::write(plain.string(), "demo", hostingSlug("demo"), false);
    EXPECT_EQ(starterFiles(plain), (std::vector<std::string>{"README.md", "index.html"}));
    EXPECT_EQ(base::readTextFile(plain / "README.md"), "# demo\n\nMade with Claude Code.\n");
    EXPECT_FALSE(std::filesystem::exists(plain / ".github"));
}

TEST(Starter, AFileWhereAFolderBelongsFailsAfterTheFilesBefore) {
    ScratchFolder scratch;
    std::filesystem::path folder = scratch.path() / "demo";
    std::filesystem::create_directories(folder);
    // A regular file named .github stops the folders below it from being made. The error reaches
    // the caller, and index.html, written before that point, stays: nothing is rolled back.
    base::writeFileAtomically(folder / ".github", "a file");
    EXPECT_THROW(Starter::write(folder.string(), "demo", "demo", true), std::filesystem::filesystem_error);
    EXPECT_TRUE(std::filesystem::exists(folder / "index.html"));
}

}  // namespace
}  // namespace vexo::workbench
