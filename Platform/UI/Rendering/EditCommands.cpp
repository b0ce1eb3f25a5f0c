// The Edit menu's commands in a window: sent along the responder chain from the first responder,
// enabled by the answer of the view that takes them; Undo and Redo fall back to the window's undo
// history.

#include "UI/NativeView.h"
#include "UI/UndoManager.h"

namespace vexo::ui {

UndoManager& NativeWindow::undoManager() {
    if (!undoManager_) undoManager_ = std::make_unique<UndoManager>();
    return *undoManager_;
}

NativeView* NativeWindow::editTarget(EditCommand command) const {
    for (NativeView* view = firstResponder(); view; view = view->superview())
        if (view->validateEditCommand(command)) return view;
    return nullptr;
}

bool NativeWindow::validateEditCommand(EditCommand command) const {
    if (NativeView* target = editTarget(command)) return *target->validateEditCommand(command);
    if (!undoManager_) return false;
    if (command == EditCommand::undo) return undoManager_->canUndo();
    if (command == EditCommand::redo) return undoManager_->canRedo();
    return false;
}

bool NativeWindow::performEditCommand(EditCommand command) {
    if (!validateEditCommand(command)) return false;
    if (NativeView* target = editTarget(command)) {
        auto keep = target->shared_from_this();
        target->performEditCommand(command);
    } else if (command == EditCommand::undo) {
        undoManager_->undo();
    } else {
        undoManager_->redo();
    }
    return true;
}

}  // namespace vexo::ui
