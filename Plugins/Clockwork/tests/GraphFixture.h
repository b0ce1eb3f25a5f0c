#pragma once

// The graph editor on the store for one test: one automation of the test's steps and wires, a
// `Graph` on it whose canvas lies in a window (so edits register undo actions on the window's
// history), and helpers that place steps and type values as the field editors do.

#include "StoreFixture.h"

#include "Graph/Graph.h"

#include "UI/NativeView.h"
#include "UI/Services/Pasteboard.h"
#include "UI/UndoManager.h"

namespace vexo::clockwork::testing {

inline Node placed(NodeKind kind, double x, double y, std::optional<std::string> title = std::nullopt) {
    Node made = Node::make(kind, {x, y}, {}, Date{});
    made.title = std::move(title);
    return made;
}

class GraphFixture : public StoreFixture {
protected:
    UUID automationID;
    std::shared_ptr<ui::NativeWindow> window = ui::NativeWindow::make();
    std::shared_ptr<ui::NativeView> canvas = std::make_shared<ui::NativeView>();
    std::shared_ptr<Graph> graph;

    GraphFixture() { ui::Pasteboard::general().clearContents(); }

    // Starts the store with one automation of these steps and wires and opens a graph on it.
    Graph& open(std::vector<Node> nodes = {}, std::vector<Edge> edges = {}) {
        Automation automation = Automation::make("Graph", std::move(nodes), std::move(edges), now());
        automationID = automation.id;
        writeAutomations({automation});
        start();
        graph = Graph::make(automationID, store);
        window->setContentView(canvas);
        graph->canvas = canvas;
        return *graph;
    }

    Automation current() const { return graph->automation(); }
    ui::UndoManager& history() { return window->undoManager(); }

    // Stores a value as a field editor does: straight through the store, with no undo action.
    void type(const UUID& step, const std::string& key, NodeValue value) {
        Automation automation = current();
        automation.node(step)->values.insert_or_assign(key, std::move(value));
        store->update(std::move(automation));
    }

    std::vector<UUID> stepIDs() const {
        std::vector<UUID> ids;
        for (const Node& step : current().nodes) ids.push_back(step.id);
        return ids;
    }
};

}  // namespace vexo::clockwork::testing
