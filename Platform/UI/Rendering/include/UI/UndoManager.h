#pragma once

// A window's undo history: named actions on two stacks. An action registered while nothing is
// being undone goes on the undo stack and clears the redo stack; one registered while an action is
// undone becomes the matching redo, and one registered while redoing goes back on the undo stack.
// Each registration is one step. `setActionName` names the action registered last. Observers hear
// of every change of either stack (the Edit menu's titles follow them). Main thread.

#include "UI/Export.h"

#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <functional>
#include <string>
#include <vector>

namespace vexo::ui {

class VEXO_UI_EXPORT UndoManager {
public:
    using Action = std::function<void()>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void registerUndo(Action action);
    void setActionName(std::string name);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The name of the action Undo (Redo) would run; "" when there is none or it has no name.
    std::string undoActionName() const;
    std::string redoActionName() const;
    // "Undo" followed by a space and the action's name when it has one; likewise "Redo".
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Runs the last undo (redo) action; nothing when there is none or one is running.
    void undo();
    void redo();
    void removeAllActions();

    rt::Off observe(std::function<void()> changed);

private:
    struct Entry {
        Action action;
        std::string name;
    };

    std::vector<Entry> undo_;
    std::vector<Entry> redo_;
    // The stack the last registration went to, which `setActionName` names.
    std::vector<Entry>* last_ = nullptr;
    bool undoing_ = false;
    bool redoing_ = false;
    rt::ObserverList<> observers_;
};

}  // namespace vexo::ui
