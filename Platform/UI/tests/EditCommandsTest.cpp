// The window's undo history and the Edit menu's commands along the responder chain.

#include "UI/EditableTextView.h"
#include "UI/NativeView.h"
#include "UI/Services/Pasteboard.h"
#include "UI/UndoManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vexo::ui {
namespace {

// The same function serves for acting, undoing and redoing, since it registers its own inverse
// every time. The history alone decides whether that inverse belongs to undo or to redo.
TEST(UndoManager, AnActionRegisteredWhileUndoingBecomesTheRedo) {
    UndoManager history;
    int value = 0;
    // Sets the value and registers the way back, as an editor's actions do.
    std::function<void(int)> set = [&](int to) {
        // The old value must be read before the assignment and captured by copy, because the
        // registered action runs later, when the variable has moved on.
        const int from = value;
        value = to;
        history.registerUndo([&, from] { set(from); });
        history.setActionName("Set");
    };
    set(1);
    set(2);
    EXPECT_EQ(history.undoMenuItemTitle(), "Undo Set");
    // With nothing to redo, the title is the bare command without an action name.
    EXPECT_EQ(history.redoMenuItemTitle(), "Redo");

    // This runs set(1), which registers set(2) while undoing, so that becomes the redo and takes
    // the name given during the same call.
    history.undo();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(history.redoActionName(), "Set");
    history.undo();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(history.canUndo());
    history.redo();
    history.redo();
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(history.canRedo());
    history.undo();
    EXPECT_EQ(value, 1);

    set(5);
    EXPECT_FALSE(history.canRedo()) << "a new action clears what could be redone";
    history.undo();
    EXPECT_EQ(value, 1);
}

// A view that answers some commands and records what it was sent.
class Responder : public NativeView {
public:
    bool acceptsFirstResponder() const override { return true; }
    // There are three answers: true and false both settle the matter, while an empty one means the
    // view does not respond and the search goes on to its superview.
    std::optional<bool> validateEditCommand(EditCommand command) const override {
        auto found = answers.find(command);
        return found == answers.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    void performEditCommand(EditCommand command) override { sent.push_back(command); }

    std::map<EditCommand, bool> answers;
    std::vector<EditCommand> sent;
};

// The inner view is the first responder and the outer one its superview, and their answers are
// changed to show who decides.
TEST(EditCommands, GoToTheFirstResponderOrTheNearestSuperviewThatTakesThem) {
    auto window = NativeWindow::make();
    auto outer = std::make_shared<Responder>();
    auto inner = std::make_shared<Responder>();
    window->setContentView(outer);
    outer->addSubview(inner);
    EXPECT_FALSE(window->validateEditCommand(EditCommand::copy)) << "no first responder";

    ASSERT_TRUE(window->makeFirstResponder(inner.get()));
    inner->answers = {{EditCommand::copy, false}};
    outer->answers = {{EditCommand::copy, true}, {EditCommand::selectAll, true}};
    EXPECT_FALSE(window->validateEditCommand(EditCommand::copy)) << "the first that responds decides";
    // Performing follows the same decision as validating, so the inner view's refusal also keeps
    // the outer view from being sent the copy.
    EXPECT_FALSE(window->performEditCommand(EditCommand::copy));
    EXPECT_TRUE(window->performEditCommand(EditCommand::selectAll));
    EXPECT_EQ(outer->sent, std::vector<EditCommand>{EditCommand::selectAll});
    EXPECT_FALSE(window->validateEditCommand(EditCommand::paste)) << "nobody responds";

    int undone = 0;
    // Neither view answers for undo and the history is still empty, so the command is refused
    // until an action is registered.
    EXPECT_FALSE(window->validateEditCommand(EditCommand::undo));
    window->undoManager().registerUndo([&] { ++undone; });
    EXPECT_TRUE(window->performEditCommand(EditCommand::undo)) << "the window's history takes Undo";
    EXPECT_EQ(undone, 1);
}

TEST(EditCommands, ATextViewTakesThemForItsSelection) {
    auto window = NativeWindow::make();
    auto text = std::make_shared<EditableTextView>();
    window->setContentView(text);
    window->makeFirstResponder(text.get());
    text->setString("hello");
    // The general pasteboard is shared by the whole process. Text left there by another test would
    // make paste available and break the check below.
    Pasteboard::general().clearContents();

    // Setting the string leaves only a caret, so there is nothing to copy until everything is
    // selected.
    EXPECT_FALSE(window->validateEditCommand(EditCommand::copy));
    EXPECT_FALSE(window->validateEditCommand(EditCommand::paste));
    EXPECT_TRUE(window->performEditCommand(EditCommand::selectAll));
    EXPECT_TRUE(window->performEditCommand(EditCommand::cut));
    EXPECT_EQ(text->string(), "");
    EXPECT_EQ(Pasteboard::general().string(), "hello");
    EXPECT_TRUE(window->performEditCommand(EditCommand::paste));
    EXPECT_EQ(text->string(), "hello");
}

TEST(EditCommands, KeyEquivalents) {
    struct Case {
        KeyPress press;
        std::optional<EditCommand> command;
    };
    // Shift turns undo into redo, with the letter arriving as a capital. Caps lock is ignored, but
    // option rules a command out, and control does not stand in for command.
    const Case cases[] = {
        {{{"z"}, EventModifiers::command}, EditCommand::undo},
        {{{"Z"}, EventModifiers::command | EventModifiers::shift}, EditCommand::redo},
        {{{"v"}, EventModifiers::command | EventModifiers::capsLock}, EditCommand::paste},
        {{{"a"}, EventModifiers::command}, EditCommand::selectAll},
        {{{"z"}, EventModifiers::control}, std::nullopt},
        {{{"c"}, EventModifiers::command | EventModifiers::option}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press.key.character);
        EXPECT_EQ(editCommand(c.press), c.command);
    }
}

}  // namespace
}  // namespace vexo::ui
