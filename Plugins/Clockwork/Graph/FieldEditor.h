#pragma once

// The inline editor of one port of a step card, chosen by the port's field: text fields, a
// multi-line editor, date and time pickers, weekday chips, steppers, a folder field with its
// menu, and choice menus for agents, tests, sign-ins, GitHub events, models, efforts and
// permissions. It keeps no state: it reads the step as the card last drew it and writes every
// change at once through the store, without an undo action. Main thread.

#include "Graph/Graph.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::clockwork {

struct FieldEditor {
    // A choice of a menu: the stored tag and the title it shows.
    using Choice = std::pair<std::string, std::string>;

    std::shared_ptr<Graph> graph;
    Node node;
    Node::Port port;

    // The step's value under the port's id, as drawn.
    std::optional<Node::Value> value() const;
    // Puts the value under the port's id of the stored step; nothing when the automation or the
    // step is gone.
    void set(std::optional<Node::Value> value) const;
    // The port's text as drawn; writing stores a text value.
    ui::Binding<std::string> text() const;
    // The compact menu over the choices, labelled by the current text's title (the text itself
    // when no choice has it, or when it is an agent the host does not list).
    ui::View choice(std::vector<Choice> choices) const;
    // The choices of a choice field (agent, test, auth, githubEvent, model, effort, permission),
    // for the current text.
    std::vector<Choice> choices() const;
    // Asks for a folder in an open panel and stores its path.
    void choose() const;

    ui::View body() const;

private:
    ui::View days() const;
    ui::View folder() const;
    ui::View stepper(std::int64_t shown, std::int64_t lower, std::int64_t upper, std::string label) const;
};

}  // namespace vexo::clockwork
