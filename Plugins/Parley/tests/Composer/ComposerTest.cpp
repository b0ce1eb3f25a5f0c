// Tests of the composer on the fake host and the manual clock: the mention text of attached files,
// the text view's key map, pictures and compositions, the editor's height and selection, drafts
// kept per thread, submitting, the open panel and the controls.

#include "tests/ChatViewHost.h"
#include "Composer/Composer.h"
#include "Composer/SubmittingTextView.h"

#include "Kit/Drafts.h"
#include "Kit/PastedImages.h"
#include "Kit/URL.h"

#include "Kit/MainThread.h"

#include "Base/FileIO.h"
#include "Images/Bitmap.h"
#include "Images/PictureFile.h"

#include "UI/Driver.h"
#include "UI/NativeScrollView.h"
#include "UI/Services/Dialogs.h"
#include "UI/Services/Pasteboard.h"

#include "Runtime/Observable.h"

#include "Testing/LoopHeartbeat.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/LargePictures.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace vexo::parley {
namespace {

using namespace ui;
namespace fs = std::filesystem;

// A space or a tab in the path brings the quotes, and nothing else does: a path with a newline or
// with quote marks of its own, but no space or tab, stays bare after the "@".
TEST(Composer, MentionQuotesPathsWithSpacesOrTabsOnly) {
    struct Case {
        std::string path;
        std::string mention;
    };
    const Case cases[] = {
        {"/tmp/a.png", "@/tmp/a.png"},
        {"/tmp/my shot.png", "@\"/tmp/my shot.png\""},
        {"/tmp/tab\there.txt", "@\"/tmp/tab\there.txt\""},
        // Nothing is escaped, inside quotes or not.
        {"/tmp/say \"hi\".txt", "@\"/tmp/say \"hi\".txt\""},
        {"/tmp/\"quoted\".txt", "@/tmp/\"quoted\".txt"},
        {"/tmp/line\nbreak", "@/tmp/line\nbreak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Composer::mention(c.path), c.mention);
    }
}

// A text view with its actions recorded.
struct KeyedView {
    // The callbacks below capture this object's address, so a KeyedView has to stay where it was
    // made and not be copied or moved.
    std::shared_ptr<SubmittingTextView> view = std::make_shared<SubmittingTextView>();
    int submits = 0;
    int cancels = 0;
    std::optional<std::string> recalled = "last one";
    // What the cancel callback answers: true says the composer dealt with Escape, false leaves the
    // key to the view.
    bool cancelHandles = true;
    std::vector<std::vector<std::string>> attached;

    KeyedView() {
        view->submit = [this] { ++submits; };
        view->recall = [this] { return recalled; };
        view->cancel = [this] {
            ++cancels;
            return cancelHandles;
        };
        view->attach = [this](std::vector<std::string> paths) { attached.push_back(std::move(paths)); };
    }
};

// Command, control and the keypad flag do not stop Return from sending; shift and option turn it
// into a newline. During a composition Return first belongs to the input method: "hi" with "ka"
// marked becomes "hika" and nothing is sent. With shift the composed text stays and a newline
// follows it, "hika\n".
TEST(SubmittingTextView, ReturnSendsUnlessShiftOrOptionOrAComposition) {
    struct Case {
        const char* name;
        std::uint16_t key;
        std::uint32_t flags;
        bool composing;
        int submits;
        std::string text;
    };
    const Case cases[] = {
        {"return", KeyCode::returnKey, 0, false, 1, "hi"},
        {"keypad enter", KeyCode::keypadEnter, ModifierFlag::numericPad, false, 1, "hi"},
        {"command return", KeyCode::returnKey, ModifierFlag::command, false, 1, "hi"},
        {"control return", KeyCode::returnKey, ModifierFlag::control, false, 1, "hi"},
        {"shift return", KeyCode::returnKey, ModifierFlag::shift, false, 0, "hi\n"},
        {"option return", KeyCode::returnKey, ModifierFlag::option, false, 0, "hi\n"},
        {"return composing", KeyCode::returnKey, 0, true, 0, "hika"},
        {"shift return composing", KeyCode::returnKey, ModifierFlag::shift, true, 0, "hika\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedView keyed;
        keyed.view->setString("hi");
        // Marked text goes in after "hi" with the caret behind its two letters, as an input method
        // leaves it halfway through a word.
        if (c.composing) keyed.view->setMarkedText("ka", {2, 0});
        keyed.view->keyDown(KeyEvent{c.key, c.flags, "\r"});
        EXPECT_EQ(keyed.submits, c.submits);
        EXPECT_EQ(keyed.view->string(), c.text);
        if (c.composing && c.flags == 0) {
            EXPECT_FALSE(keyed.view->hasMarkedText());  // the input method committed
        }
    }
}

TEST(SubmittingTextView, UpRecallsOnlyInAnEmptyBoxWithoutModifiers) {
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t flags;
        std::optional<std::string> recalled;
        std::string after;
    };
    // Arrow keys carry these two flags even when no modifier is held, so the view must not take
    // them for modifiers. The shift, control, option and command cases add one real modifier on
    // top.
    const std::uint32_t arrow = ModifierFlag::numericPad | ModifierFlag::function;
    const Case cases[] = {
        {"plain", "", arrow, "last 😀", "last 😀"},
        {"no flags at all", "", 0, "last", "last"},
        {"shift", "", arrow | ModifierFlag::shift, "last", ""},
        {"control", "", arrow | ModifierFlag::control, "last", ""},
        {"option", "", arrow | ModifierFlag::option, "last", ""},
        {"command", "", arrow | ModifierFlag::command, "last", ""},
        {"text in the box", "typed", arrow, "last", "typed"},
        {"nothing to recall", "", arrow, std::nullopt, ""},
        {"an empty recall", "", arrow, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedView keyed;
        keyed.recalled = c.recalled;
        keyed.view->setString(c.text);
        keyed.view->keyDown(KeyEvent{KeyCode::upArrow, c.flags, ""});
        EXPECT_EQ(keyed.view->string(), c.after);
        // Holds where the recalled text ended up in the box, and for the empty recall, where both
        // are "". A missing recall equals no string and is skipped. The caret is expected at the
        // view's own length(), so the emoji is counted in the view's units and not in bytes.
        if (c.after == c.recalled) {
            EXPECT_EQ(keyed.view->selectedRange(), (TextRange{keyed.view->length(), 0}));
        }
    }
}

// The callback is asked on both presses, whether it answers that it handled the key or not.
TEST(SubmittingTextView, EscapeAsksTheComposerFirst) {
    KeyedView keyed;
    keyed.view->keyDown(KeyEvent{KeyCode::escape, 0, "\x1b"});
    keyed.cancelHandles = false;
    keyed.view->keyDown(KeyEvent{KeyCode::escape, 0, "\x1b"});
    EXPECT_EQ(keyed.cancels, 2);
}

// Each of the two calls, setMarkedText and unmarkText, reports its end once, which makes two. Only
// one text change is seen over both, and changingMarkedText() is true while the delegate hears of
// it, so a delegate can tell a composition's change from ordinary typing.
TEST(SubmittingTextView, TellsWhenTheOutermostCompositionStepEnds) {
    KeyedView keyed;
    std::vector<bool> during;
    int told = 0;
    struct Watch : TextViewDelegate {
        std::vector<bool>* during;
        void textDidChange(EditableTextView& view) override {
            during->push_back(static_cast<SubmittingTextView&>(view).changingMarkedText());
        }
    };
    auto watch = std::make_shared<Watch>();
    // The pointer has to be set before the watch becomes the delegate, since textDidChange writes
    // through it.
    watch->during = &during;
    keyed.view->delegate = watch;
    keyed.view->markedTextChanged = [&] { ++told; };
    keyed.view->setMarkedText("k", {1, 0});
    keyed.view->unmarkText();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(during, std::vector<bool>{true});
    EXPECT_FALSE(keyed.view->changingMarkedText());
}

// The first width of 300 is told. 300.4 and the return to 300 differ by only 0.4 and are not,
// though the height changes from 20 to 40 as well. 301 is more than half a point from both earlier
// widths, so it is the second one told.
TEST(SubmittingTextView, WidthChangesOverHalfAPointAreTold) {
    KeyedView keyed;
    int told = 0;
    keyed.view->widthChanged = [&] { ++told; };
    keyed.view->setFrameSize({300, 20});
    keyed.view->setFrameSize({300.4, 40});
    keyed.view->setFrameSize({300, 40});
    keyed.view->setFrameSize({301, 40});
    EXPECT_EQ(told, 2);
}

// Adds a folder for pasted pictures inside the scratch home. The general pasteboard is shared
// between tests, so it is emptied at the end.
struct PictureHost : ChatViewHost {
    fs::path pasted = home.path() / "pasted";
    // The value itself is not used. The initialiser is there to run setFolder() while the fixture
    // is built, and it must stay below the folder's path, which it reads.
    bool folderSet = [this] {
        PastedImages::setFolder(pasted);
        return true;
    }();
    ~PictureHost() override { Pasteboard::general().clearContents(); }

    // The default bytes are no real picture, so a .png or .jpg made this way can only be
    // recognised by its name.
    fs::path file(const std::string& name, const std::vector<std::uint8_t>& bytes = {1, 2, 3}) {
        const fs::path path = home.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Puts the path on the pasteboard as the bytes of a file URL, so the view has to turn the URL
    // back into a plain path before it attaches or mentions it.
    static PasteboardItem urlItem(const fs::path& path) {
        const std::string text = URL::fileURL(path.string()).string();
        return PasteboardItem{{std::string(Pasteboard::fileURL), {text.begin(), text.end()}}};
    }
};

TEST_F(PictureHost, PicturesAttachAndOtherFilesBecomeMentions) {
    const fs::path shot = file("my shot.png");
    const fs::path photo = file("b.jpg");
    const fs::path notes = file("notes.txt");

    // Only pictures: attached, no text.
    KeyedView keyed;
    // A pasteboard of its own stands for the drag, leaving the general one alone.
    Pasteboard drop;
    drop.writeItems({urlItem(shot), urlItem(photo)});
    EXPECT_TRUE(keyed.view->performDragOperation(drop));
    ASSERT_EQ(keyed.attached.size(), 1u);
    EXPECT_EQ(keyed.attached[0], (std::vector<std::string>{shot.string(), photo.string()}));
    EXPECT_EQ(keyed.view->string(), "");

    // Any other file among them: every file is a mention, pictures too.
    Pasteboard mixed;
    // One text file among the three turns the whole drop into text. The attachment count stays at
    // 1 from the drop before, and the mentions are joined by single spaces, with "my shot.png"
    // quoted for its space.
    mixed.writeItems({urlItem(shot), urlItem(photo), urlItem(notes)});
    EXPECT_TRUE(keyed.view->performDragOperation(mixed));
    EXPECT_EQ(keyed.attached.size(), 1u);
    EXPECT_EQ(keyed.view->string(), "@\"" + shot.string() + "\" @" + photo.string() + " @" + notes.string());

    // A copied picture is saved to a file of its own and attached.
    images::Bitmap pixel{1, 1, {255, 0, 0, 255}};
    // Cleared before each new content, so that a type left from an earlier copy cannot decide what
    // the paste does.
    Pasteboard::general().clearContents();
    Pasteboard::general().setData(*images::encodePNG(pixel), Pasteboard::png);
    keyed.view->paste();
    EXPECT_EQ(keyed.attached.size(), 1u) << "saved on the pool, then attached";
    // The saved file comes back through the main loop, so the loop has to turn until the second
    // attachment is there.
    ASSERT_TRUE(fixture.loop.runUntil([&] { return keyed.attached.size() == 2u; }, vexo::testing::kGiveUp));
    ASSERT_EQ(keyed.attached[1].size(), 1u);
    // Only the folder is checked; the file's name is left to PastedImages.
    EXPECT_EQ(fs::path(keyed.attached[1][0]).parent_path(), pasted);
    EXPECT_TRUE(fs::exists(keyed.attached[1][0]));

    // A picture's path copied as text is attached.
    Pasteboard::general().clearContents();
    // No picture is still being saved here, so the path attaches at once, without turning the
    // loop.
    Pasteboard::general().setString(photo.string());
    keyed.view->paste();
    ASSERT_EQ(keyed.attached.size(), 3u);
    EXPECT_EQ(keyed.attached[2], std::vector<std::string>{photo.string()});
}

// Pastes of large pictures while the main loop turns: an 8192 by 8192 PNG saved as it is, a 2048
// by 2048 BMP decoded and saved as PNG, an 8192 by 8192 BMP refused from its header (and so pasted
// as text would be), then a picture's path and a small PNG. They attach in the order pasted.
TEST(SubmittingTextView, LargePastedPicturesAreSavedOnThePoolAndAttachInTheOrderPasted) {
    using namespace std::chrono_literals;
    // This test has no fixture, so it sets up its own folder, loop and main thread binding. The
    // loop is declared before the binding and the heartbeat that refer to it, and so outlives
    // them.
    vexo::testing::ScratchFolder home;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    PastedImages::setFolder(home.path() / "pasted");
    const fs::path named = home.path() / "named.png";
    const std::vector<std::uint8_t> huge = vexo::testing::blackPNG(8192, 8192);
    // Just the first 64 bytes are written. A PNG's signature and header chunk take 8 + 25 = 33
    // bytes, so the size of 8192 by 8192 can still be measured, while the file holds no complete
    // picture.
    std::ofstream(named, std::ios::binary).write(reinterpret_cast<const char*>(huge.data()), 64);
    Pasteboard& pasteboard = Pasteboard::general();
    KeyedView keyed;
    // Made before the heartbeat starts: the test's own work on this thread is no stall of the view's.
    const std::vector<std::uint8_t> large = vexo::testing::blackBMP(2048, 2048);
    // A header alone is enough, because this picture is to be turned down before its pixels are
    // looked at.
    const std::vector<std::uint8_t> tooLarge = vexo::testing::bmpHeader(8192, 8192);
    const std::vector<std::uint8_t> small = *images::encodePNG({1, 1, {255, 0, 0, 255}});

    // Watches how long single turns of the loop keep the thread busy. It starts after the large
    // pictures are built and before the first paste.
    vexo::testing::LoopHeartbeat heartbeat(loop);
    pasteboard.clearContents();
    pasteboard.setData(huge, Pasteboard::png);
    keyed.view->paste();
    pasteboard.clearContents();
    // BMP bytes under the TIFF type: the declared type and the actual format differ, and the
    // picture must still be read.
    pasteboard.setData(large, Pasteboard::tiff);
    keyed.view->paste();
    pasteboard.clearContents();
    // The pasteboard holds no string, so pasting this as text adds nothing: the box is still empty
    // at the end and no attachment comes of it.
    pasteboard.setData(tooLarge, Pasteboard::tiff);
    keyed.view->paste();
    pasteboard.clearContents();
    pasteboard.setString(named.string());
    keyed.view->paste();
    EXPECT_TRUE(keyed.attached.empty()) << "a path waits for the pictures pasted before it";
    pasteboard.clearContents();
    pasteboard.setData(small, Pasteboard::png);
    keyed.view->paste();

    // Five pastes less the refused one leave four attachments.
    ASSERT_TRUE(loop.runUntil([&] { return keyed.attached.size() == 4u; }, vexo::testing::kGiveUp));
    // Without a beat the longest turn below would say nothing, so the loop must be shown to have
    // turned while the pictures were saved.
    EXPECT_GT(heartbeat.beats(), 0u);
    EXPECT_LT(heartbeat.longestBusyTurn(), 2s)
        << std::chrono::duration_cast<std::chrono::milliseconds>(heartbeat.longestBusyTurn()).count() << " ms";
    EXPECT_EQ(keyed.view->string(), "");
    // The sizes are measured from the files on disk, in the order attached. A file that cannot be
    // measured gives an empty entry and so fails the comparison.
    std::vector<std::optional<images::PixelSize>> sizes;
    for (const std::vector<std::string>& files : keyed.attached) {
        ASSERT_EQ(files.size(), 1u);
        sizes.push_back(images::measurePicture(base::readFile(files[0])));
    }
    EXPECT_EQ(sizes, (std::vector<std::optional<images::PixelSize>>{images::PixelSize{8192, 8192}, images::PixelSize{2048, 2048},
                                                                     images::PixelSize{8192, 8192}, images::PixelSize{1, 1}}));
    // The first and third pictures have the same size, so the path is what shows that the named
    // file came third and was attached in place, not copied.
    EXPECT_EQ(keyed.attached[2][0], named.string());
    EXPECT_EQ(fs::path(keyed.attached[1][0]).parent_path(), home.path() / "pasted");
    pasteboard.clearContents();
}

// Focus is settled when the loop runs, not at the moment a view is added. Both editors arrive
// before the first turn, and the one added last ends up with the focus.
TEST_F(PictureHost, FocusOnArrivalInANewWindowOnly) {
    auto window = NativeWindow::make();
    auto holder = std::make_shared<NativeView>();
    window->setContentView(holder);
    auto other = std::make_shared<SubmittingTextView>();
    holder->addSubview(other);
    auto view = std::make_shared<SubmittingTextView>();
    holder->addSubview(view);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(window->firstResponder(), view.get());

    // Taken out and put back within one turn: the focus stays where it is.
    window->makeFirstResponder(other.get());
    // The view leaves and returns before the loop turns again, as can happen when a tree is
    // rebuilt. The window is the same one, so it must not take the focus back from the other
    // editor.
    view->removeFromSuperview();
    holder->addSubview(view);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(window->firstResponder(), other.get());

    // Into another window: it takes the focus there.
    auto second = NativeWindow::make();
    auto secondHolder = std::make_shared<NativeView>();
    second->setContentView(secondHolder);
    fixture.loop.runUntilIdle();
    // The view is added to the second window without being taken out of the first, so the move
    // itself has to count as an arrival.
    secondHolder->addSubview(view);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(second->firstResponder(), view.get());
}

}  // namespace
}  // namespace vexo::parley
