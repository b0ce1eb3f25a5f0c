// The platform's services as plug-ins reach them: dialogs tied to a scope, plain text and dragged
// threads on the pasteboard, and opening through the process's opener.

#include "Kit/Application.h"
#include "Kit/Dialogs.h"
#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"
#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/Services/Opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace {

// Exercises dialogs, the pasteboard and opening without a person, a desktop or another program
// taking part. Dialogs wait in a shared queue that the tests answer, choose from or cancel by id,
// and the answers come back through callbacks. Opening goes to a shared opener whose runner is
// replaced by one that records the program and reports success or failure. Both shared objects
// outlive a test, so the fixture resets them when it is destroyed.
class PlatformServicesTest : public ::testing::Test {
protected:
    // The runner installed by a test captures that test's local variables, which are gone by now,
    // so the opener must not stay in place for the next one.
    ~PlatformServicesTest() override {
        ui::Dialogs::shared().withdrawAllForTesting();
        ui::Opener::setShared(nullptr);
    }

    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("chat");
    ui::Dialogs& dialogs = ui::Dialogs::shared();
};

TEST_F(PlatformServicesTest, ADialogBelongsToItsScope) {
    // A scope may hold things of its own from the start, so the count is compared with this value
    // and not with zero.
    std::int64_t baseline = scope->liveCount();
    std::vector<std::size_t> answers;
    showAlert(*scope, {"Delete it?", "", {"Delete", "Cancel"}}, [&](std::size_t button) { answers.push_back(button); });
    ASSERT_TRUE(dialogs.front());
    // Buttons are numbered from 0 in the order given, so 1 is "Cancel".
    EXPECT_TRUE(dialogs.answer(dialogs.front()->id, 1));
    EXPECT_EQ(answers, std::vector<std::size_t>{1});
    EXPECT_EQ(scope->liveCount(), baseline);  // an answered dialog leaves nothing behind

    // The 10 marks this dialog's answers: were its callback run by the withdrawal, a value of 10
    // or more would show up in the list.
    showAlert(*scope, {"Still there?", "", {}}, [&](std::size_t button) { answers.push_back(10 + button); });
    ASSERT_EQ(dialogs.pending().size(), 1u);
    scope->dispose();
    EXPECT_TRUE(dialogs.pending().empty());
    // A disposed scope can no longer show a dialog; the request is dropped without an error.
    showAlert(*scope, {"Too late", "", {}});
    EXPECT_TRUE(dialogs.pending().empty());
    EXPECT_EQ(answers, std::vector<std::size_t>{1});
}

TEST_F(PlatformServicesTest, APanelHandsOverWhatThePersonChoseAsFileURLs) {
    testing::ScratchFolder folder;
    std::vector<std::vector<URL>> received;
    showOpenPanel(*scope, {.canChooseFiles = false, .canChooseDirectories = true},
                  [&](std::vector<URL> urls) { received.push_back(std::move(urls)); });
    std::uint64_t id = dialogs.front()->id;
    // A relative path is refused and the panel stays open, which is why the same id can still be
    // answered on the next line.
    EXPECT_FALSE(dialogs.choose(id, {"relative"}));
    EXPECT_TRUE(dialogs.choose(id, {folder.path()}));
    showOpenPanel(*scope, {}, [&](std::vector<URL> urls) { received.push_back(std::move(urls)); });
    // Cancelling also calls back, with an empty list, so the caller learns that the panel has
    // closed.
    EXPECT_TRUE(dialogs.cancel(dialogs.front()->id));
    ASSERT_EQ(received.size(), 2u);
    ASSERT_EQ(received[0].size(), 1u);
    EXPECT_EQ(received[0][0].path(), folder.path().string());
    EXPECT_TRUE(received[1].empty());
}

TEST_F(PlatformServicesTest, TextAndDraggedThreadsTravelOnThePasteboard) {
    Pasteboard& general = Pasteboard::general();
    std::int64_t before = general.changeCount();
    copyText("claude --resume abc");
    EXPECT_EQ(general.string(), "claude --resume abc");
    EXPECT_EQ(general.types(), std::vector<std::string>{std::string(Pasteboard::plainText)});
    EXPECT_GT(general.changeCount(), before);

    EXPECT_EQ(ThreadDrag::pasteboardType(), applicationIdentifier() + ".thread");
    EXPECT_EQ(ThreadDrag::pasteboardType(), "app.vexo.VEXO.thread");
    // A pasteboard of its own, so the thread does not replace the text on the general one, which
    // the last check still relies on.
    Pasteboard drag;
    ThreadDrag thread{"t1", "/w/app", std::nullopt};
    writeThreadDrag(drag, thread);
    EXPECT_EQ(drag.types(), std::vector<std::string>{ThreadDrag::pasteboardType()});
    EXPECT_EQ(readThreadDrag(drag), thread);
    // Plain text is no thread: reading gives an empty value when the thread type is absent.
    EXPECT_EQ(readThreadDrag(general), std::nullopt);
}

TEST_F(PlatformServicesTest, OpeningGoesThroughTheProcesssOpener) {
    EXPECT_FALSE(openWithDefaultApplication(URL("https://example.org")));  // no opener set up yet
    std::vector<ui::Opener::Program> ran;
    // Replaces the starting of programs: each request is recorded and reported as successful at
    // once.
    ui::Opener::setShared(std::make_shared<ui::Opener>(
        [&](ui::Opener::Program program, std::function<void(bool)> done) {
            ran.push_back(program);
            done(true);
        }));
    EXPECT_TRUE(openWithDefaultApplication(URL("https://example.org/pr/1")));
    // The program's own scheme is not passed to the system. The count of two below confirms that
    // nothing was run for it.
    EXPECT_FALSE(openWithDefaultApplication(URL("vexo://chat/thread")));
    testing::ScratchFolder folder;
    EXPECT_TRUE(revealInFileManager({URL::fileURL(folder.path().string())}));
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].argv, (std::vector<std::string>{"xdg-open", "https://example.org/pr/1"}));
    EXPECT_EQ(ran[1].argv.front(), "gdbus");
}

TEST_F(PlatformServicesTest, OnlyAnExistingFolderIsRevealedAsOneArgument) {
    std::vector<ui::Opener::Program> ran;
    ui::Opener::setShared(std::make_shared<ui::Opener>([&](ui::Opener::Program program, std::function<void(bool)> done) {
        ran.push_back(program);
        done(false);  // no file manager answers: the folder that holds it opens
    }));
    testing::ScratchFolder scratch;
    // Spaces, a semicolon and a command substitution, all legal in a folder's name, would fall
    // apart or take effect if the path went through a shell.
    const std::filesystem::path folder = scratch.path() / "my app; $(touch pwned)";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = scratch.path() / "notes.txt";
    std::ofstream(file) << "x";
    // A plain file, a missing folder, a relative path and an empty one must each be refused before
    // any program is started.
    for (const std::string& refused : {file.string(), (folder / "missing").string(), std::string("relative/folder"), std::string()})
        EXPECT_FALSE(revealFolder(refused)) << refused;
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(revealFolder(folder.string()));
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].argv.front(), "gdbus");
    // The argument before the last is a list holding one quoted URI, so the whole name stays a
    // single item.
    EXPECT_EQ(ran[0].argv[ran[0].argv.size() - 2], "['" + ui::fileURI(folder) + "']");
    // The first program reported failure, so a second one opens the parent, the folder in which
    // the requested one can be seen.
    EXPECT_EQ(ran[1].argv, (std::vector<std::string>{"xdg-open", scratch.path().string()}));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "pwned"));
}

}  // namespace
}  // namespace vexo
