#pragma once

// The native side of the step-graph canvas: `CanvasView` hosts the canvas content and turns the
// events a view receives into edits of the graph: keys by key code (Option-Return opens the step
// library, Delete and Forward Delete delete the selection, Escape closes the library or else empties
// the selection), the wheel (pans, or zooms about the pointer with Command), the pinch (zooms), the
// pointer over it (the graph's `pointer`), its size (the graph's `viewport`) and the Edit commands.
// It takes the keyboard focus on a click and when it joins a window, unless a text is being edited
// there. `GraphEditor` puts it into a view tree. Main thread.

#include "Graph/Graph.h"

#include "Kit/Appearance.h"
#include "UI/HostingView.h"

#include <memory>

namespace vexo::clockwork {

class CanvasView final : public ui::HostingView {
    struct Key {};

public:
    // Made only here, so the graph can point back at the view.
    static std::shared_ptr<CanvasView> make(std::shared_ptr<Graph> graph, const Appearance& appearance);
    CanvasView(Key, std::shared_ptr<Graph> graph, const Appearance& appearance);

    const std::shared_ptr<Graph>& graph() const { return graph_; }

    bool acceptsFirstResponder() const override { return true; }
    bool takesPointerEvents() const override { return true; }
    void mouseDown(const ui::MouseEvent& event) override;
    void mouseMoved(const ui::PointerEvent& event) override;
    void mouseExited(const ui::PointerEvent& event) override;
    void scrollWheel(const ui::ScrollWheelEvent& event) override;
    void magnify(const ui::MagnifyEvent& event) override;
    void keyDown(const ui::KeyEvent& event) override;
    std::optional<bool> validateEditCommand(ui::EditCommand command) const override;
    void performEditCommand(ui::EditCommand command) override;

protected:
    void viewDidMoveToWindow() override;
    void layout() override;

private:
    std::shared_ptr<Graph> graph_;
};

// The canvas of the graph in a view tree, in the theme of its place; a change of theme reaches it.
ui::View GraphEditor(std::shared_ptr<Graph> graph);

}  // namespace vexo::clockwork
