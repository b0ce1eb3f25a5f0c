// The canvas view's events, focus and Edit commands, and the editor that puts it in a view tree.

#include "Graph/CanvasView.h"

#include "Graph/CanvasContent.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "UI/KeyMonitor.h"
#include "UI/Views.h"

namespace vexo::clockwork {

// Hosts the canvas content in a native view and translates window events, keys and Edit commands
// into calls on the shared graph. It also feeds the graph what only the view knows: the canvas
// size after each layout and where the pointer is. The graph holds the state and the view keeps
// none beyond its reference to it. Views are created through make, which also registers them with
// the graph, and GraphEditor does this for a view tree.
std::shared_ptr<CanvasView> CanvasView::make(std::shared_ptr<Graph> graph, const Appearance& appearance) {
    auto view = std::make_shared<CanvasView>(Key{}, graph, appearance);
    // Done here because no shared pointer to the view exists yet while its constructor runs.
    graph->canvas = view;
    return view;
}

// The content takes its copy of the pointer before the member moves it away, as the base is
// initialised first.
CanvasView::CanvasView(Key, std::shared_ptr<Graph> graph, const Appearance& appearance)
    : HostingView(CanvasContent{graph, appearance}), graph_(std::move(graph)) {}

void CanvasView::viewDidMoveToWindow() {
    HostingView::viewDidMoveToWindow();
    // Once the window has settled: a text being edited there keeps the focus.
    MainThread::loop().post([weak = std::weak_ptr<NativeView>(weak_from_this())] {
        // By the time this runs the view may have been destroyed or taken out of its window, hence
        // the weak pointer and the checks.
        auto view = weak.lock();
        if (!view) return;
        auto window = view->window();
        if (window && !ui::editsText(*window)) window->makeFirstResponder(view.get());
    });
}

void CanvasView::layout() {
    HostingView::layout();
    // The step library is placed and flipped by this size, so it must follow every layout.
    graph_->viewport = frame().size;
}

void CanvasView::mouseDown(const ui::MouseEvent& event) {
    // Focus is taken before the content handles the click, so anything in it that then asks for
    // focus can keep it.
    if (auto window = this->window()) window->makeFirstResponder(this);
    HostingView::mouseDown(event);
}

// Kept in graph points; keyDown converts it back when it needs a place on the canvas.
void CanvasView::mouseMoved(const ui::PointerEvent& event) { graph_->pointer = graph_->toGraph(event.location); }

void CanvasView::mouseExited(const ui::PointerEvent&) { graph_->pointer.reset(); }

// With Command held, scrolling zooms at the pointer, otherwise it pans. The zoom factor is 1 plus
// the scaled delta: a precise delta of 5 gives 1.05, a coarse one of 1 gives 1.1. Coarse deltas
// are also multiplied by 10 when panning.
void CanvasView::scrollWheel(const ui::ScrollWheelEvent& event) {
    if (ui::contains(event.modifiers, ui::EventModifiers::command)) {
        const double k = event.hasPreciseScrollingDeltas ? 0.01 : 0.1;
        graph_->zoom(1 + event.scrollingDeltaY * k, event.location);
        return;
    }
    const double m = event.hasPreciseScrollingDeltas ? 1 : 10;
    const ui::Size pan = graph_->pan();
    graph_->setPan({pan.width + m * event.scrollingDeltaX, pan.height + m * event.scrollingDeltaY});
}

void CanvasView::magnify(const ui::MagnifyEvent& event) { graph_->zoom(1 + event.magnification, event.location); }

// Keys handled here return at once; everything else, including Return without Option, reaches the
// base class.
void CanvasView::keyDown(const ui::KeyEvent& event) {
    switch (event.keyCode) {
    case ui::KeyCode::returnKey:
        if (event.holds(ui::ModifierFlag::option)) {
            // The library opens at the pointer, or in the middle of the canvas when the pointer is
            // outside it.
            const ui::Point screen = graph_->pointer ? graph_->toScreen(*graph_->pointer)
                                                     : ui::Point{frame().size.width / 2, frame().size.height / 2};
            graph_->setLibrary(Graph::Placement{screen, graph_->toGraph(screen)});
            return;
        }
        break;
    case ui::KeyCode::deleteBackward:
    case ui::KeyCode::deleteForward: graph_->deleteSelection(); return;
    case ui::KeyCode::escape:
        // Escape does one thing at a time: it closes an open library and leaves the selection for
        // a second press.
        if (graph_->library()) graph_->setLibrary(std::nullopt);
        else graph_->setSelection({});
        return;
    default: break;
    }
    HostingView::keyDown(event);
}

// True or false says whether the command is available now. Undo and redo get no value instead of
// false, as the canvas doesn't decide on them.
std::optional<bool> CanvasView::validateEditCommand(ui::EditCommand command) const {
    switch (command) {
    case ui::EditCommand::copy:
    case ui::EditCommand::cut:
    case ui::EditCommand::remove: return !graph_->selection().empty();
    case ui::EditCommand::paste: return graph_->canPaste();
    case ui::EditCommand::selectAll: return !graph_->automation().nodes.empty();
    case ui::EditCommand::undo:
    case ui::EditCommand::redo: return std::nullopt;
    }
    return std::nullopt;
}

void CanvasView::performEditCommand(ui::EditCommand command) {
    switch (command) {
    case ui::EditCommand::copy: graph_->copySelection(); break;
    case ui::EditCommand::cut:
        // Copied first, because the deletion removes the steps to be copied.
        graph_->copySelection();
        graph_->deleteSelection();
        break;
    case ui::EditCommand::paste: graph_->paste(); break;
    case ui::EditCommand::remove: graph_->deleteSelection(); break;
    case ui::EditCommand::selectAll: {
        std::set<UUID> all;
        for (const Node& step : graph_->automation().nodes) all.insert(step.id);
        graph_->setSelection(std::move(all));
        break;
    }
    case ui::EditCommand::undo:
    case ui::EditCommand::redo: break;
    }
}

// The first closure creates the view, the second gives an existing one new content with the
// current appearance. Both capture the same graph, so its state outlives the update.
ui::View GraphEditor(std::shared_ptr<Graph> graph) {
    return ui::Native<CanvasView>(
        [graph](const ui::EnvironmentValues& values) { return CanvasView::make(graph, values[vexoAppearance]); },
        [graph](CanvasView& view, const ui::EnvironmentValues& values) {
            view.setRootView(CanvasContent{graph, values[vexoAppearance]});
        });
}

}  // namespace vexo::clockwork
