// Undo and redo of the graph editor's edits on the window's history, and copying and pasting
// steps through the general pasteboard.

#include "tests/GraphFixture.h"

#include "Base/JsonParser.h"

namespace vexo::clockwork {
namespace {

using testing::placed;

// Checks that undo and redo touch what an action changed and leave later edits alone, and that
// steps survive a trip through the pasteboard. The usual pattern is to make an edit on the graph,
// write something else straight to the store, undo, and then look at both. Edits through the graph
// register on the window's history, while direct store writes do not, so the action names and the
// number of possible undos show exactly what was recorded. The general pasteboard is shared, so
// the copy and paste tests put their own contents on it first.
class GraphUndo : public testing::GraphFixture {};

std::string promptOf(const Automation& automation, const UUID& step) { return automation.node(step)->text("prompt"); }

TEST_F(GraphUndo, UndoingAnAddKeepsAPromptTypedAfterIt) {
    Node agent = placed(NodeKind::agent, 0, 0);
    Graph& g = open({agent});
    g.add(NodeKind::shell, {400, 0});
    // Written after the add without an action of its own, so the add is still next to be undone.
    // An undo that restored the whole earlier automation would lose this text.
    type(agent.id, "prompt", NodeValue::text("Summarise the day"));

    EXPECT_EQ(history().undoMenuItemTitle(), "Undo Add Shell");
    history().undo();
    EXPECT_EQ(stepIDs(), std::vector<UUID>{agent.id});
    EXPECT_EQ(promptOf(current(), agent.id), "Summarise the day");
    EXPECT_TRUE(g.selection().empty()) << "the removed step is no longer selected";

    history().redo();
    EXPECT_EQ(current().nodes.size(), 2u);
    EXPECT_EQ(promptOf(current(), agent.id), "Summarise the day");
}

TEST_F(GraphUndo, UndoingAConnectBringsTheReplacedWireBackEachTime) {
    Node a = placed(NodeKind::manual, 0, 0);
    Node b = placed(NodeKind::manual, 0, 100);
    Node shell = placed(NodeKind::shell, 400, 0);
    // Both wires end at the same input, so connecting the second pushes out the first.
    const Edge old{{a.id, "fire"}, {shell.id, "start"}};
    const Edge fresh{{b.id, "fire"}, {shell.id, "start"}};
    Graph& g = open({a, b, shell}, {old});
    g.connect(fresh.from, fresh.to);
    type(shell.id, "command", NodeValue::text("make"));

    // Undo has to register a redo and redo an undo again. The second round runs on those newly
    // registered actions, not on the one connect() made.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        history().undo();
        EXPECT_EQ(current().edges, std::vector<Edge>{old});
        EXPECT_EQ(history().redoActionName(), "Connect");
        history().redo();
        EXPECT_EQ(current().edges, std::vector<Edge>{fresh});
        EXPECT_EQ(history().undoActionName(), "Connect");
    }
    history().undo();
    EXPECT_EQ(current().edges, std::vector<Edge>{old});
    EXPECT_EQ(current().node(shell.id)->text("command"), "make");
}

TEST_F(GraphUndo, AMoveOfSeveralStepsIsOneStepBack) {
    Node a = placed(NodeKind::manual, 0, 0);
    Node b = placed(NodeKind::shell, 300, 0);
    Node c = placed(NodeKind::notify, 600, 0);
    Graph& g = open({a, b, c});
    const Automation before = g.automation();
    // A drag writes every change at once and registers one action at its end.
    for (double dx : {10.0, 20.0, 30.0}) {
        Automation moving = g.automation();
        // Offsets are taken from the positions before the drag, so the steps end at +30 and not at
        // 10 + 20 + 30 = 60.
        for (Node& step : moving.nodes) step.x = before.node(step.id)->x + dx;
        store->update(moving);
    }
    g.setSelection({a.id, b.id, c.id});
    // The store already holds the moved steps, so the edit passed in is empty. The action comes
    // from the earlier automation handed over here, which is why it must be captured before the
    // first drag write.
    g.change("Move Steps", before, [](Automation&) {});
    type(b.id, "command", NodeValue::text("ls"));

    EXPECT_EQ(history().undoActionName(), "Move Steps");
    history().undo();
    for (const Node& step : current().nodes) EXPECT_EQ(step.position(), before.node(step.id)->position());
    EXPECT_EQ(current().node(b.id)->text("command"), "ls");
    // One undo used up the history: the three writes during the drag and the typed command
    // registered nothing.
    EXPECT_FALSE(history().canUndo());
    EXPECT_EQ(g.selection().size(), 3u);
}

TEST_F(GraphUndo, UndoingADeleteRestoresStepsAndWiresInTheirPlaces) {
    Node a = placed(NodeKind::manual, 0, 0);
    Node b = placed(NodeKind::shell, 300, 0);
    Node c = placed(NodeKind::notify, 600, 0);
    const std::vector<Edge> wires{{{a.id, "fire"}, {b.id, "start"}}, {{b.id, "done"}, {c.id, "start"}}};
    Graph& g = open({a, b, c}, wires);
    g.setSelection({b.id});
    g.deleteSelection();
    history().undo();
    // The step returns between its neighbours, not at the end of the list, and the wires come back
    // in their old order too.
    EXPECT_EQ(stepIDs(), (std::vector<UUID>{a.id, b.id, c.id}));
    EXPECT_EQ(current().edges, wires);
}

TEST_F(GraphUndo, UndoKeepsANameChangedSinceAndActsOnlyWithAWindow) {
    Graph& g = open({placed(NodeKind::manual, 0, 0)});
    g.add(NodeKind::notify, {300, 0});
    Automation renamed = current();
    renamed.name = "Renamed";
    store->update(renamed);
    history().undo();
    EXPECT_EQ(current().nodes.size(), 1u);
    EXPECT_EQ(current().name, "Renamed");

    // Takes the graph's view out of the window. The earlier add is already undone, so canUndo()
    // could turn true below only if the next add registered an action.
    canvas->removeFromSuperview();
    window->setContentView(nullptr);
    g.add(NodeKind::notify, {300, 0});
    EXPECT_EQ(current().nodes.size(), 2u) << "the edit is stored";
    EXPECT_FALSE(history().canUndo()) << "but registers nothing outside a window";
}

TEST_F(GraphUndo, CopyingTakesTheSelectedStepsTheirWiresAndNames) {
    Node a = placed(NodeKind::once, 0, 0, "A");
    // One day after the start of 2001, so the clip should hold 24 * 60 * 60 = 86400.
    a.values.insert_or_assign("at", NodeValue::date(testing::at("2001-01-02T00:00:00Z")));
    Node b = placed(NodeKind::notify, 300, 40, "B");
    Node c = placed(NodeKind::notify, 300, 200, "C");
    Graph& g = open({a, b, c}, {{{a.id, "fire"}, {b.id, "start"}}, {{a.id, "fire"}, {c.id, "start"}}});

    // Plain text from elsewhere carries no data of the graph's paste type, so it must not count as
    // something to paste.
    ui::Pasteboard::general().setString("someone else's");
    const auto before = ui::Pasteboard::general().changeCount();
    g.copySelection();
    EXPECT_EQ(ui::Pasteboard::general().changeCount(), before) << "nothing selected leaves the pasteboard";
    EXPECT_FALSE(g.canPaste());

    // The selection is a set ordered by id, so the "A, B" expected below cannot depend on the
    // order in which steps were selected.
    g.setSelection({b.id, a.id});
    g.copySelection();
    EXPECT_EQ(ui::Pasteboard::general().string(), "A, B");
    auto data = ui::Pasteboard::general().data(Graph::pasteType);
    ASSERT_TRUE(data);
    const base::Json clip = base::parseJson(std::string(data->begin(), data->end()));
    ASSERT_EQ(clip.find("nodes")->asArray()->size(), 2u);
    // The wire from A to C is left out because C is not in the clip; a wire is copied when both
    // its ends are.
    EXPECT_EQ(clip.find("edges")->asArray()->size(), 1u);
    const base::Json& date = *(*clip.find("nodes")->asArray())[0].find("values")->find("at")->find("date");
    EXPECT_EQ(date, base::Json(86400)) << "seconds since 2001";
}

TEST_F(GraphUndo, PastingPlacesTheClipAtThePointerOrBesideTheOriginal) {
    Node a = placed(NodeKind::manual, 100, 50, "A");
    Node b = placed(NodeKind::notify, 400, 80, "B");
    Graph& g = open({a, b}, {{{a.id, "fire"}, {b.id, "start"}}});
    g.setSelection({a.id, b.id});
    g.copySelection();

    g.pointer = ui::Point{500.4, 300.6};
    g.paste();
    Automation pasted = current();
    ASSERT_EQ(pasted.nodes.size(), 4u);
    // A lands on the rounded pointer, and B keeps its distance of 300, 30 from it: 500.4 + 300 and
    // 300.6 + 30 round to 800 and 331.
    EXPECT_EQ(pasted.nodes[2].position(), (Node::Point{500, 301}));
    EXPECT_EQ(pasted.nodes[3].position(), (Node::Point{800, 331}));
    // Pasted steps get new ids, and the copied wire has to be rewritten to them or it would join
    // the originals.
    EXPECT_EQ(pasted.edges.back(), (Edge{{pasted.nodes[2].id, "fire"}, {pasted.nodes[3].id, "start"}}));
    EXPECT_EQ(g.selection(), (std::set<UUID>{pasted.nodes[2].id, pasted.nodes[3].id}));
    EXPECT_EQ(history().undoActionName(), "Paste Steps");

    // Without a pointer the clip lands 30 right of and below the original, so 100, 50 becomes 130,
    // 80. The offset counts from the copied position, not from the last paste, so both pastes land
    // on the same spot.
    g.pointer.reset();
    g.paste();
    g.paste();
    Automation twice = current();
    ASSERT_EQ(twice.nodes.size(), 8u);
    EXPECT_EQ(twice.nodes[4].position(), (Node::Point{130, 80}));
    EXPECT_EQ(twice.nodes[6].position(), twice.nodes[4].position()) << "a second paste lies on the first";
    EXPECT_NE(twice.nodes[6].id, twice.nodes[4].id);

    // Three pastes are three actions. The single redo further down brings back the first of them.
    history().undo();
    history().undo();
    history().undo();
    EXPECT_EQ(stepIDs(), (std::vector<UUID>{a.id, b.id}));
    EXPECT_EQ(current().edges.size(), 1u);
    EXPECT_TRUE(g.selection().empty());
    history().redo();
    EXPECT_EQ(current().nodes[2].id, pasted.nodes[2].id) << "the same ids come back";
    EXPECT_TRUE(g.selection().empty()) << "but are not selected";
}

TEST_F(GraphUndo, ClipsThatDoNotReadPasteNothingAndLooseWiresAreDropped) {
    Node a = placed(NodeKind::manual, 0, 0);
    Graph& g = open({a});
    const std::string id = a.id.toString();
    // Uses the id of the step already in the graph, so a successful paste must give the new step
    // another one.
    const std::string node = R"({"id":")" + id + R"(","kind":"manual","x":0,"y":0,"values":{}})";
    auto paste = [&](const std::string& text) {
        ui::Pasteboard::general().clearContents();
        ui::Pasteboard::general().setData(ui::Pasteboard::Bytes(text.begin(), text.end()), Graph::pasteType);
        g.paste();
    };
    // Three clips that must leave everything as it was: one without the edges key, one with no
    // steps and one that is not JSON.
    paste(R"({"nodes":[)" + node + "]}");
    paste(R"({"nodes":[],"edges":[]})");
    paste("not json");
    EXPECT_EQ(current().nodes.size(), 1u);
    EXPECT_FALSE(history().canUndo());

    // The wire leads to an id that is not in the clip. The wire is dropped, but its step is still
    // pasted.
    paste(R"({"nodes":[)" + node + R"(],"edges":[{"from":{"node":")" + id + R"(","port":"fire"},"to":{"node":")" +
          UUID::random().toString() + R"(","port":"start"}}]})");
    EXPECT_EQ(current().nodes.size(), 2u);
    EXPECT_TRUE(current().edges.empty());
    EXPECT_EQ(history().undoActionName(), "Paste Step");
}

TEST_F(GraphUndo, CutIsOneDeleteAndLeavesTheClip) {
    Node a = placed(NodeKind::manual, 0, 0, "A");
    Node b = placed(NodeKind::notify, 300, 0, "B");
    Graph& g = open({a, b}, {{{a.id, "fire"}, {b.id, "start"}}});
    g.setSelection({a.id, b.id});
    // A cut is a copy followed by a delete. Copying has to come first, as deleting empties the
    // selection, and it registers nothing, so one undo restores both steps and their wire.
    g.copySelection();
    g.deleteSelection();
    EXPECT_EQ(history().undoActionName(), "Delete Steps");
    history().undo();
    EXPECT_EQ(current().nodes.size(), 2u);
    EXPECT_EQ(current().edges.size(), 1u);
    EXPECT_FALSE(history().canUndo());
    EXPECT_TRUE(g.canPaste());
}

}  // namespace
}  // namespace vexo::clockwork
