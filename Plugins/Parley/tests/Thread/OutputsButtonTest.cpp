// The outputs button and its popover list against a thread on the fake host: shown only with a
// thread on the shown page, its written and attached files from real files in a scratch folder,
// opened and revealed through the opener's argument vectors, and paths copied.

#include "Activity/OutputsButton.h"
#include "tests/ChatViewHost.h"

#include "Base/FileIO.h"
#include "UI/Driver.h"
#include "UI/Services/Opener.h"
#include "UI/Services/Pasteboard.h"

#include <gtest/gtest.h>

#include <set>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::Entry;
using transcripts::Tool;

// Runs the outputs button against a thread whose tool entries the tests write themselves. The
// fixture registers the thread in the store, routes to it and marks the page as shown, which
// together make the button appear. It also swaps the shared opener for one that records each
// argument vector, so opening and revealing are checked without starting a program. Tests add
// entries first, then open the popover by tapping the button and read its texts in order.
struct OutputsHost : ChatViewHost {
    std::vector<std::vector<std::string>> ran;  // what the opener ran
    // Member order matters here: the thread below is built from this folder and the base fixture's
    // store, so both must exist first.
    std::string folder = (home.path() / "app").string();
    std::shared_ptr<Chat> thread = Chat::make("t3", folder, "claude", store);
    transcripts::Entries entries;

    OutputsHost() {
        // The recorder holds a pointer to this fixture, so the shared opener must not outlive it.
        Opener::setShared(std::make_shared<Opener>([this](Opener::Program program, std::function<void(bool)> done) {
            ran.push_back(program.argv);
            done(false);  // no file manager answers: the folder opens instead
        }));
        store->chats["t3"] = thread;
        store->route.set(ChatRoute::thread("t3"));
        store->pageShown.set(true);
    }
    ~OutputsHost() override {
        // Drops the recorder before the members it writes to are destroyed.
        Opener::setShared(nullptr);
        thread->stop();
    }

    std::string file(const std::string& relative) {
        const std::filesystem::path path = std::filesystem::path(folder) / relative;
        std::filesystem::create_directories(path.parent_path());
        base::writeFileAtomically(path, "x");
        return path.string();
    }
    // Ids follow the list's length: "e0", "e1" and so on. The whole list is set again on each
    // call, so the feed's field sees a new value.
    void tool(std::string name, std::optional<std::string> path, bool failed = false) {
        entries.push_back(Entry{"e" + std::to_string(entries.size()),
                                Tool{.name = std::move(name), .result = "ok", .failed = failed, .path = std::move(path)}, std::nullopt});
        thread->feed.entries.set(entries);
    }
    Rendered button() { return render(View(OutputsButton{.store = store}), lookOf(Appearance::system())); }
    // The texts of the popover in order, less those of the rows' context menus.
    static std::vector<std::string> texts(const Rendered& tree) {
        const std::set<std::string> menu{"Open", "Reveal in File Manager", "Copy Path"};
        std::vector<std::string> all;
        for (const Node& text : tree.findAll(byKind(NodeKind::text)))
            if (!menu.contains(text.text())) all.push_back(text.text());
        return all;
    }
};

TEST_F(OutputsHost, ShowsOnlyWithAThreadOnTheShownPage) {
    auto tree = button();
    EXPECT_TRUE(tree.find(byLabel("Outputs")).exists());
    EXPECT_EQ(tree.find(byLabel("Outputs")).help(), "Outputs and sources");
    store->pageShown.set(false);
    EXPECT_FALSE(tree.find(byLabel("Outputs")).exists());
    // The page is shown again before the route changes, so the next check depends on the missing
    // thread alone.
    store->pageShown.set(true);
    store->route.set(ChatRoute::newThread());
    EXPECT_FALSE(tree.find(byLabel("Outputs")).exists());
}

TEST_F(OutputsHost, AnEmptyThreadSaysSoInBothSections) {
    auto tree = button();
    ASSERT_TRUE(tree.find(byLabel("Outputs")).tap());
    EXPECT_EQ(texts(tree), (std::vector<std::string>{"Outputs", "Nothing written or edited yet", "Sources", "No files attached"}));
    // A second click closes it; so does the popover closing by itself.
    ASSERT_TRUE(tree.find(byLabel("Outputs")).tap());
    EXPECT_FALSE(tree.find(byText("Sources")).exists());
    // Opened a third time so that the dismissal has a popover to close.
    ASSERT_TRUE(tree.find(byLabel("Outputs")).tap());
    ASSERT_TRUE(tree.find(byText("Sources")).dismiss());
    EXPECT_FALSE(tree.find(byText("Sources")).exists());
}

TEST_F(OutputsHost, ListsEachWrittenFileOnceAtItsFirstGoodCallThenTheAttachments) {
    // Only the first two files are created; the attachment is just a path, and it is listed all
    // the same.
    const std::string notes = file("notes.md"), main = file("src/main.cpp"), shot = (home.path() / "shot.png").string();
    // The failed Write does not list main.cpp, and Read and the Bash call without a path list
    // nothing. The good Write puts notes.md first, Edit then adds main.cpp second, and MultiEdit
    // on notes.md changes nothing because it is already listed.
    tool("Write", main, true);
    tool("Read", notes);
    tool("Write", notes);
    tool("Bash", std::nullopt);
    tool("Edit", main);
    tool("MultiEdit", notes);
    // Attachments are read from the thread's meta and not from its entries, so the meta entry is
    // ensured before it is changed.
    store->ensureMeta("t3", folder, std::nullopt);
    store->setMeta("t3", [&](ChatMeta& meta) { meta.attachments = {shot}; });

    auto tree = button();
    ASSERT_TRUE(tree.find(byLabel("Outputs")).tap());
    // A file right in the thread's folder shows that folder (home as "~"); one below it, the rest.
    EXPECT_EQ(texts(tree), (std::vector<std::string>{"Outputs", "notes.md", "~/app", "main.cpp", "src", "Sources", "shot.png", "~"}));
    // Cutting at the head keeps the end of a long path, the part nearest the file.
    EXPECT_EQ(tree.find(byText("~/app")).truncationMode(), TruncationMode::head);
    EXPECT_EQ(tree.find(byText("~/app")).lineLimit(), 1u);
}

TEST_F(OutputsHost, RowsOpenRevealAndCopyThroughTheHost) {
    const std::string notes = file("notes.md");
    tool("Write", notes);
    auto tree = button();
    ASSERT_TRUE(tree.find(byLabel("Outputs")).tap());

    ASSERT_TRUE(tree.find(byText("notes.md")).tap());
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.back(), (std::vector<std::string>{"xdg-open", notes}));

    // The context menu sits on an ancestor of the text, so the search climbs until it meets a node
    // that has one.
    auto menu = tree.find(byText("notes.md")).parent().parent().parent();
    while (menu.exists() && menu.contextMenus().empty()) menu = menu.parent();
    ASSERT_TRUE(menu.exists());
    Node items = menu.contextMenus().front();
    ASSERT_TRUE(items.find(byText("Open")).tap());
    EXPECT_EQ(ran.back(), (std::vector<std::string>{"xdg-open", notes}));

    ASSERT_TRUE(items.find(byText("Reveal in File Manager")).tap());
    // The count is one for the row click, one for Open and two for Reveal: the gdbus call is
    // answered with false, so the folder is opened as a fallback.
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[2].front(), "gdbus");
    EXPECT_NE(ran[2][9].find("notes.md"), std::string::npos);
    EXPECT_EQ(ran[3], (std::vector<std::string>{"xdg-open", folder}));

    ASSERT_TRUE(items.find(byText("Copy Path")).tap());
    EXPECT_EQ(Pasteboard::general().string(), notes);
    // Copying goes to the pasteboard alone, so the count of programs run stays at four.
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(OutputsHost, AFileThatIsGoneOpensNothingAndReportsNothing) {
    // The entry names a file that was never created, so it is listed from the tool call without
    // existing on disk.
    tool("Write", folder + "/gone.txt");
    auto tree = button();
    ASSERT_TRUE(tree.find(byLabel("Outputs")).tap());
    ASSERT_TRUE(tree.find(byText("gone.txt")).tap());
    // The opener must not be asked to run anything for a missing file, and the row stays in the
    // list.
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(tree.find(byText("gone.txt")).exists());
}

}  // namespace
}  // namespace vexo::parley
