// The step card: header, port rows, sockets, the run's marks and note, renaming and wire drags.

#include "Graph/NodeView.h"

#include "Graph/FieldEditor.h"
#include "Graph/FlowColor.h"
#include "Model/CategoryColor.h"
#include "Runner/RunEngine.h"
#include "Sessions/AgentSessions.h"
#include "Store/AutomationStore.h"

#include "Kit/AppearanceCenter.h"

#include "Base/TextCase.h"
#include "UI/Controls.h"
#include "UI/ModifierKeys.h"
#include "UI/Views.h"


namespace vexo::clockwork {

using namespace ui;

namespace {

// The runner's view of this automation's last run, when it is the run engine.
std::shared_ptr<RunEngine> engineOf(const Graph& graph) { return std::dynamic_pointer_cast<RunEngine>(graph.runner()); }

// The header's shape: rounded at the top, square at the bottom.
View headerFill(Color color) {
    // The two shapes overlap in the bottom 8 points. Grouping them before the opacity is applied
    // makes them fade as one, otherwise the overlap would show as a darker band.
    return ZStack({.alignment = Alignment::bottom()},
                  {RoundedRectangle(8).fill(color), Rectangle().fill(color).frame({.height = 8})})
        .compositingGroup()
        .opacity(0.85);
}

}  // namespace

// Works out the wiring of the whole automation and takes this step's part; a step with no entry
// gets an empty CardWiring. Selection and renaming are read into locals first because `graph` is
// moved away in the return statement.
NodeView NodeView::of(std::shared_ptr<Graph> graph, const Automation& automation, const Node& step, DragGesture move) {
    std::map<UUID, CardWiring> wirings = CardWiring::all(automation);
    auto found = wirings.find(step.id);
    const bool selected = graph->selection().contains(step.id);
    const bool renaming = graph->renaming() == step.id;
    return NodeView{std::move(graph), step, std::move(move), found == wirings.end() ? CardWiring{} : std::move(found->second),
                    selected, renaming};
}

View NodeView::label(std::string text) const {
    const auto& c = env()[vexoAppearance].colors;
    return Text(std::move(text)).font(Font::system(11)).foreground(c.secondaryText).lineLimit(1).frame({.height = 18});
}

// The closures hold copies of the state handles and of the card, so they don't depend on this
// NodeView object still existing when they run.
View NodeView::titleField() const {
    auto focused = titleFocused;
    auto self = *this;
    return TextField(std::string(name(node.kind)), title.binding())
        .font(Font::system(12, FontWeight::semibold))
        .focused(Binding<bool>([focused] { return focused.get(); },
                               [focused, self](bool now) {
                                   const bool was = focused.get();
                                   focused.set(now);
                                   // Only a change from focused to unfocused stores the title; a
                                   // report of false before the field ever had focus does nothing.
                                   // Submitting may be followed by a loss of focus, and the second
                                   // call to rename() then returns early because the renaming has
                                   // already ended.
                                   if (was && !now) self.rename();
                               }))
        .onSubmit([self] { self.rename(); })
        .onAppear([title = title, focused, stored = node.title.value_or("")] {
            // A step without a title of its own starts with an empty field, which leaves the
            // kind's name visible as the placeholder.
            title.set(stored);
            focused.set(true);
        });
}

View NodeView::status() const {
    const auto& c = env()[vexoAppearance].colors;
    std::shared_ptr<RunEngine> engine = engineOf(*graph);
    // With no runner, or one that isn't a RunEngine, there are no states or sessions to show, so
    // the header gets an empty view here.
    if (!engine) return View();
    std::vector<View> marks;
    const auto& states = engine->states().get();
    // A step without an entry in the states gets no mark; the session button below is decided
    // separately and can appear with or without one.
    if (auto found = states.find(node.id); found != states.end()) {
        using Kind = RunEngine::State::Kind;
        switch (found->second.kind) {
        case Kind::running: marks.push_back(ProgressView(ControlSize::mini).tint(c.textOnFill)); break;
        case Kind::waiting:
            marks.push_back(Symbol("hand.raised.fill").font(Font::system(10)).help("Waiting for you"));
            break;
        case Kind::done: marks.push_back(Symbol("checkmark").font(Font::system(10, FontWeight::bold))); break;
        case Kind::failed:
            marks.push_back(Symbol("exclamationmark.triangle.fill").font(Font::system(10)).help(found->second.message));
            break;
        }
    }
    const auto& sessions = engine->sessions().get();
    if (auto found = sessions.find(node.id); found != sessions.end()) {
        // The session entry is copied into the closure, so a click does not reach back into the
        // map, which may have changed since the card was drawn.
        marks.push_back(Button([store = graph->sharedStore(), started = found->second] {
                            AgentSessions(store->scope()).show(started.session, started.agent, started.folder);
                        },
                               Symbol("arrow.up.forward.square").font(Font::system(11)))
                            .buttonStyle(ButtonStyle::borderless())
                            .help("Show its session"));
    }
    return HStack({.alignment = VAlign::center, .spacing = 6}, std::move(marks));
}

View NodeView::header() const {
    const Appearance& appearance = env()[vexoAppearance];
    View shown = renaming ? titleField()
                          : Text(node.shownName())
                                .font(Font::system(12, FontWeight::semibold))
                                .lineLimit(1)
                                .onTapGesture([graph = graph, id = node.id] { graph->setRenaming(id); }, 2);
    // The field and the plain text carry different ids, so they count as two views rather than one
    // that changes its content.
    std::vector<View> parts{Symbol(std::string(symbol(node.kind))).font(Font::system(11, FontWeight::semibold)),
                            std::move(shown).id(renaming ? "title-field" : "title"), Spacer(4), status()};
    if (node.kind == Node::Kind::manual) {
        // The engine's end is observed, so the button comes back when the run ends.
        std::shared_ptr<Runner> runner = graph->runner();
        // A plain runner is asked directly, and no runner at all counts as not busy. For a
        // RunEngine the answer is replaced by its observed end state.
        bool busy = runner && runner->running();
        if (std::shared_ptr<RunEngine> engine = std::dynamic_pointer_cast<RunEngine>(runner))
            busy = !engine->ended().get();
        parts.push_back(Button([store = graph->sharedStore(), automation = graph->id(), step = node.id] {
                            store->run(automation, std::vector<UUID>{step}, false, {});
                        },
                               Symbol("play.fill").font(Font::system(10)))
                            .buttonStyle(ButtonStyle::borderless())
                            .help("Run from here")
                            .disabled(busy));
    }
    return HStack({.alignment = VAlign::center, .spacing = 6}, std::move(parts))
        .padding(Edges::horizontal, 10)
        .frame({.height = Graph::header})
        .foreground(appearance.colors.textOnFill)
        .background(headerFill(color(category(node.kind), appearance)))
        .contentShape(Rectangle())
        .gesture(move)
        .onTapGesture([graph = graph, id = node.id] {
            // Works on a copy of the selection and hands it back whole through setSelection. A
            // plain click on an unselected step selects it alone; on a step that is already
            // selected it changes nothing, so a selection of several steps survives a click on one
            // of their headers.
            std::set<UUID> selection = graph->selection();
            if (contains(currentModifierKeys(), EventModifiers::shift)) {
                // erase returns 0 when the id was not in the set, so a shift-click removes a
                // selected step and adds an unselected one.
                if (!selection.erase(id)) selection.insert(id);
                graph->setSelection(std::move(selection));
            } else if (!selection.contains(id)) {
                graph->setSelection({id});
            }
        });
}

// Output rows put the port's name at the trailing edge, next to their socket; input rows put it
// first, followed by one of four values: an editor beside a wire, the wire's source, a quiet
// placeholder, or the plain editor.
View NodeView::row(const Graph::Row& laid) const {
    const auto& c = env()[vexoAppearance].colors;
    FieldEditor editor{graph, node, laid.port};
    if (laid.output) {
        // Among outputs only a `lines` field can be edited in its row. Its name then gets a fixed
        // 40 points so the editor has the rest; otherwise a spacer pushes the name to the edge.
        const bool edits = laid.port.field == Node::Field::lines;
        View name = label(std::string(laid.port.name));
        return Group({edits ? View(editor) : Spacer(),
                      edits ? std::move(name).frame({.width = 40, .alignment = Alignment::trailing()})
                            : std::move(name).fixedSize()});
    }
    View value;
    // Null when nothing is wired into this port, which the branches below rely on.
    const CardWiring::Source* source = wiring.source(std::string(laid.port.id));
    auto quiet = [&](std::string text) {
        return HStack({.spacing = 0}, {Text(std::move(text)).font(Font::system(11)).foreground(c.tertiaryText).lineLimit(1),
                                       Spacer(0)});
    };
    // A Shell's command line is its own field unless a Text step is wired in: other wired text
    // goes to the command's input, so the field stays beside that wire.
    const bool keepsField = source && node.kind == Node::Kind::shell && laid.port.id == "command" &&
                            source->kind != Node::Kind::text;
    // For example, a Shell whose command is wired from a Text step shows "from" and that step's
    // name, while one wired from another kind keeps its editor and names the source in the
    // tooltip.
    if (keepsField) {
        value = View(editor).help("Its input: the text from " + source->name);
    } else if (source) {
        value = quiet("from " + source->name);
    } else if (laid.port.field == Node::Field::none) {
        // An unwired input with no field has nothing to edit: a pulse port stays blank, and other
        // flows read "None".
        value = quiet(laid.port.flow == Node::Flow::pulse ? "" : "None");
    } else {
        value = View(editor);
    }
    return Group({label(std::string(laid.port.name)).frame({.width = 64, .alignment = Alignment::leading()}), value});
}

View NodeView::dots() const {
    const Appearance& appearance = env()[vexoAppearance];
    std::vector<View> sockets;
    for (const Graph::Row& laid : Graph::rows(node.kind)) {
        // Ports without a flow carry no wires and get no socket; this check also makes the
        // dereference on the next line valid.
        if (!laid.port.flow) continue;
        const Node::Flow flow = *laid.port.flow;
        const Edge::End end{node.id, std::string(laid.port.id)};
        const bool wired = wiring.wired(end.port, laid.output);
        const Color tint = color(flow, appearance);
        // The drag closures hold a copy of the card, and with it a shared pointer to the graph,
        // for as long as the gesture lives.
        auto self = *this;
        DragGesture drag{.minimumDistance = 1,
                         .coordinateSpace = std::string(space),
                         .onChanged = [self, end, laid, flow](const DragValue& value) {
                             // The location is measured in the canvas's coordinate space, as set
                             // above, and toGraph turns it into graph coordinates; a location
                             // relative to the socket would be wrong here.
                             self.pull(end, laid, flow, self.graph->toGraph(value.location));
                         },
                         .onEnded = [self](const DragValue&) { self.drop(); }};
        // The visible circle is 11 points wide inside a 22-point frame that takes the clicks. The
        // offset centres that frame on the card's edge: inputs span -11 to 11, outputs from the
        // card's width - 11 to its width + 11. A wired socket is filled with its flow's colour, an
        // unwired one shows only the ring.
        sockets.push_back(Circle()
                              .fill(wired ? tint : appearance.colors.surface)
                              .overlay(Circle().strokeBorder(tint, 2))
                              .frame({.width = 11, .height = 11})
                              .frame({.width = 22, .height = 22})
                              .contentShape(Circle())
                              .help(std::string(laid.port.name) + " \u00b7 " + std::string(toString(flow)))
                              .gesture(std::move(drag))
                              .offset(laid.output ? Graph::width - 11 : -11, laid.y + 2)
                              .id("socket." + laid.id()));
    }
    return ZStack({.alignment = Alignment::topLeading()}, std::move(sockets));
}

// Shown only when the engine has a note for this step. The text is as wide as the card and wraps
// to two lines at most. It is overlaid at the card's bottom and pushed down 30 points, and since
// it ignores hits, clicks on it reach what lies beneath.
View NodeView::note() const {
    const Appearance& appearance = env()[vexoAppearance];
    std::shared_ptr<RunEngine> engine = engineOf(*graph);
    if (!engine) return View();
    const auto& notes = engine->notes().get();
    auto found = notes.find(node.id);
    if (found == notes.end()) return View();
    const auto& states = engine->states().get();
    auto state = states.find(node.id);
    // A note can exist without a state entry, so the iterator is checked before its kind is read;
    // only a failed step's note is red.
    const bool failed = state != states.end() && state->second.kind == RunEngine::State::Kind::failed;
    return Text(found->second)
        .font(Font::system(10))
        .foreground(failed ? appearance.palette.red : appearance.colors.secondaryText)
        .lineLimit(2)
        .fixedSize(false, true)
        .frame({.width = Graph::width, .alignment = Alignment::leading()})
        .offset(0, 30)
        .allowsHitTesting(false);
}

View NodeView::body() const {
    const Appearance& appearance = env()[vexoAppearance];
    const auto& c = appearance.colors;
    const std::vector<Graph::Row> laid = Graph::rows(node.kind);
    // Taken from the same laid-out rows that are drawn below, so the card's height and its rows
    // agree.
    const double height = Graph::height(laid);

    std::vector<View> rows;
    // A row's y counts from the top of the card, header included, while the area holding the rows
    // starts below the header. Subtracting the header's height keeps the rows level with the
    // sockets, which use y from the card's top.
    for (const Graph::Row& r : laid)
        rows.push_back(HStack({.alignment = VAlign::top, .spacing = 8}, {row(r)})
                           .padding(Edges::horizontal, 14)
                           .padding(Edges::top, 4)
                           .frame({.width = Graph::width, .height = r.height, .alignment = Alignment::top()})
                           .offset(0, r.y - Graph::header)
                           .id(r.id()));
    View area = ZStack({.alignment = Alignment::topLeading()}, std::move(rows))
                    .frame({.width = Graph::width, .height = height - Graph::header, .alignment = Alignment::topLeading()});
    // The order of the layers matters: the sockets are overlaid after the border and so sit on top
    // of it. The card isn't clipped, which lets the outer half of each socket and the note show
    // outside its bounds.
    return VStack({.spacing = 0}, {header(), std::move(area)})
        .frame({.width = Graph::width})
        .background(RoundedRectangle(8).fill(c.surface))
        .overlay(RoundedRectangle(8).strokeBorder(selected ? c.accent : c.text.opacity(0.12), selected ? 2 : 1))
        .overlay(dots(), Alignment::topLeading())
        .overlay(note(), Alignment::bottomLeading())
        .shadow(Color::black().opacity(0.12), 6, 0, 2)
        .accessibilityContainer(node.shownName());
}

// Called for each movement of the drag. The first call, when the graph has no wire in progress,
// decides what is being dragged; each call then moves the loose end to `to`.
void NodeView::pull(const Edge::End& end, const Graph::Row& laid, Node::Flow flow, ui::Point to) const {
    if (!graph->wire()) {
        if (laid.output) {
            graph->setWire(Graph::WireDrag{end, true, flow, to});
        } else if (std::optional<Edge> wire = [&]() -> std::optional<Edge> {
                       const Automation automation = graph->automation();
                       const Edge* into = automation.edge(end);
                       return into ? std::optional<Edge>(*into) : std::nullopt;
                   }()) {
            // Pulling at a wired input picks up its wire: it is disconnected as an undo step of
            // its own, and the drag goes on from the output at its other end. Dropping it on
            // nothing leaves it disconnected, and dropping it on a port adds a separate "Connect"
            // step.
            graph->change("Disconnect", std::nullopt,
                          [&](Automation& automation) { std::erase(automation.edges, *wire); });
            graph->setWire(Graph::WireDrag{wire->from, true, flow, to});
        } else {
            // An unwired input starts a wire backwards, so the anchor is the receiving end and the
            // loose end looks for an output.
            graph->setWire(Graph::WireDrag{end, false, flow, to});
        }
    }
    Graph::WireDrag moved = *graph->wire();
    moved.point = to;
    graph->setWire(moved);
}

void NodeView::drop() const {
    std::optional<Graph::WireDrag> wire = graph->wire();
    if (!wire) return;
    // Cleared before the target is looked up, so the dragged wire disappears even when it ends
    // near no port. The local copy still holds its anchor and point.
    graph->setWire(std::nullopt);
    std::optional<Edge::End> target = graph->target(wire->point, *wire);
    if (!target) return;
    // connect() takes the output first and the input second, so the ends are swapped when the drag
    // began at an input.
    if (wire->fromOutput) graph->connect(wire->anchor, *target);
    else graph->connect(*target, wire->anchor);
}

void NodeView::rename() const {
    // Lets only the first of several calls through. Submitting and losing focus both lead here,
    // and without this check one renaming could register two undo actions.
    if (graph->renaming() != node.id) return;
    const std::string typed(base::trimHorizontalSpace(title.get()));
    const std::string kindName(name(node.kind));
    graph->change("Rename Step", std::nullopt, [&](Automation& automation) {
        Node* step = automation.node(node.id);
        if (!step) return;
        // An empty title, or one equal to the kind's name, clears the stored title instead of
        // saving a copy of the default name.
        if (typed.empty() || typed == kindName) step->title.reset();
        else step->title = typed;
    });
    graph->setRenaming(std::nullopt);
}

}  // namespace vexo::clockwork
