#pragma once

// Four small views of the welcome that carry one action each: the install command with its copy
// button, a window permission's row, a starter card, and the strip that moves the window. Main
// thread.

#include "Model/WelcomeModel.h"

#include "UI/NativeView.h"
#include "UI/View.h"

#include <functional>
#include <string>

namespace vexo::doorstep {

struct InstallCommand {
    std::string command;
    ui::State<bool> copied{false};
    ui::View body() const;
};

ui::View GrantRow(MirrorGrant grant, bool on);
// A grant this system does not guard: what it is for, and that it is not needed here.
ui::View UnguardedRow(MirrorGrant grant);

struct StarterCard {
    Starter starter;
    std::function<void()> action;
    ui::State<bool> hovering{false};
    ui::View body() const;
};

// A press moves the window; a double press zooms it.
class DragView : public ui::NativeView {
public:
    void mouseDown(const ui::MouseEvent& event) override;
};

ui::View WindowDragArea();

}  // namespace vexo::doorstep
