// A window's undo history: two stacks of named actions, an undo registering its redo.

#include "UI/UndoManager.h"

#include <utility>

namespace vexo::ui {

namespace {

// Lowers the flag however the action returns.
struct Raised {
    explicit Raised(bool& flag) : flag(flag) { flag = true; }
    ~Raised() { flag = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;
    bool& flag;
};

}  // namespace

UndoManager::UndoManager() = default;
UndoManager::~UndoManager() = default;

// The flags choose the stack: an action registered while an undo runs becomes its redo, and any
// other goes on the undo stack. Only one registered outside both undo and redo clears the redo
// stack, as a redo must keep the steps still waiting behind it.
void UndoManager::registerUndo(Action action) {
    if (undoing_) {
        last_ = &redo_;
    } else {
        last_ = &undo_;
        if (!redoing_) redo_.clear();
    }
    last_->push_back({std::move(action), {}});
    observers_.fire();
}

void UndoManager::setActionName(std::string name) {
    // Names the entry registered last. Undo and redo reset `last_` first, so a name set without a
    // new registration changes nothing.
    if (!last_ || last_->empty()) return;
    last_->back().name = std::move(name);
    observers_.fire();
}

std::string UndoManager::undoActionName() const { return undo_.empty() ? std::string() : undo_.back().name; }
std::string UndoManager::redoActionName() const { return redo_.empty() ? std::string() : redo_.back().name; }

std::string UndoManager::undoMenuItemTitle() const {
    std::string name = undoActionName();
    return name.empty() ? "Undo" : "Undo " + name;
}

std::string UndoManager::redoMenuItemTitle() const {
    std::string name = redoActionName();
    return name.empty() ? "Redo" : "Redo " + name;
}

void UndoManager::undo() {
    if (undo_.empty() || undoing_ || redoing_) return;
    // The entry leaves the stack before its action runs, since the action may itself change the
    // stacks.
    Entry entry = std::move(undo_.back());
    undo_.pop_back();
    last_ = nullptr;
    {
        // The inner scope lowers the flag before the observers fire, so an observer that registers
        // an action then is treated as making a fresh edit.
        Raised running(undoing_);
        entry.action();
    }
    observers_.fire();
}

void UndoManager::redo() {
    if (redo_.empty() || undoing_ || redoing_) return;
    Entry entry = std::move(redo_.back());
    redo_.pop_back();
    last_ = nullptr;
    {
        Raised running(redoing_);
        entry.action();
    }
    observers_.fire();
}

void UndoManager::removeAllActions() {
    undo_.clear();
    redo_.clear();
    last_ = nullptr;
    observers_.fire();
}

rt::Off UndoManager::observe(std::function<void()> changed) { return observers_.add(std::move(changed)); }

}  // namespace vexo::ui
