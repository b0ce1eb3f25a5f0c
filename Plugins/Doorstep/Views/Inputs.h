#pragma once

// The two cards of the welcome that take typed input and edit the model's drafts: the pattern
// editor of the projects step and the about field of the work step. Main thread.

#include "Model/WelcomeModel.h"

#include "UI/View.h"

#include <memory>

namespace vexo::doorstep {

// One listed pattern with its count. Shown as an equatable view, so typing in the editor's field
// does not list the pattern's folders again.
struct PatternRow {
    std::shared_ptr<WelcomeModel> model;
    std::string pattern;
    ui::View body() const;
    friend bool operator==(const PatternRow&, const PatternRow&) = default;
};

struct PatternEditor {
    std::shared_ptr<WelcomeModel> model;
    ui::View body() const;

    void add() const;
    void choose() const;
};

struct AboutField {
    std::shared_ptr<WelcomeModel> model;
    ui::State<bool> focused{false};
    ui::View body() const;

    bool blank() const;
    void send() const;
};

}  // namespace vexo::doorstep
