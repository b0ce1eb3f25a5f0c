#pragma once

// One step of the automation being edited, drawn as a card on the canvas: a header in its
// category's colour with the icon, the name (a field while it is renamed), the run's status marks
// and, on Run Button steps, the button that runs from there; a row per port with its label and
// its inline editor or where its wire comes from; sockets on the edges from which wires are pulled
// and onto which they are dropped; and the run's note hanging under the card. Everything it
// changes goes through the graph or the store; it keeps only the title being typed. What it shows
// of the graph around its step comes as values, so the canvas shows a card equal to the one before
// without evaluating it again. Main thread.

#include "Graph/CardWiring.h"
#include "Graph/Graph.h"

#include "UI/Gestures.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::clockwork {

struct NodeView {
    // The coordinate space of the canvas, in which wire drags measure.
    static constexpr std::string_view space = "canvas";

    std::shared_ptr<Graph> graph;
    Node node;
    // The canvas's drag that moves steps, attached to the header.
    ui::DragGesture move;
    CardWiring wiring;
    bool selected = false;
    bool renaming = false;

    ui::State<std::string> title{std::string()};
    ui::State<bool> titleFocused{false};

    // The card of the automation's step as the graph shows it now.
    static NodeView of(std::shared_ptr<Graph> graph, const Automation& automation, const Node& step,
                       ui::DragGesture move);

    ui::View body() const;
    ui::View header() const;
    ui::View status() const;
    ui::View note() const;
    ui::View dots() const;
    ui::View row(const Graph::Row& row) const;
    ui::View label(std::string text) const;

    // One movement of a wire pulled from this step's socket to the graph point.
    void pull(const Edge::End& end, const Graph::Row& row, Node::Flow flow, ui::Point to) const;
    // The wire is let go: connected to the port near its loose end, or discarded.
    void drop() const;
    // Stores the typed title while this step is being renamed, then ends the renaming.
    void rename() const;

    // The move gesture follows from the step's id and the canvas, so it is not compared; the
    // title being typed is state of the card's place.
    friend bool operator==(const NodeView& a, const NodeView& b) {
        return a.graph == b.graph && a.node == b.node && a.wiring == b.wiring && a.selected == b.selected &&
               a.renaming == b.renaming;
    }

private:
    ui::View titleField() const;
};

}  // namespace vexo::clockwork
