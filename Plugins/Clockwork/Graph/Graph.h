#pragma once

// The editor state of one automation's step graph as the canvas shows it: the view's offset and
// scale, the selected steps, the wire being dragged, the rubber band, where the step library is
// open, which step is being renamed and where the mouse is. It owns the edits that change the
// graph (add a step, connect two ports, delete the selection, copy and paste, any named change),
// each written through the store and registered as one named action on the undo history of the
// canvas's window, and the card geometry that every view of the editor shares. The automation
// itself is never held: every read goes to the store by the automation's id.
//
// One per automation tab and one per automation detail page, held through std::shared_ptr by the
// view that owns it; undo actions hold it too. Main thread only.

#include "Model/Automation.h"

#include "Base/Json.h"
#include "UI/Geometry.h"
#include "UI/State.h"

#include "Runtime/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::ui {
class NativeView;
class UndoManager;
}  // namespace vexo::ui

namespace vexo::clockwork {

class AutomationStore;
class Runner;

class Graph : public std::enable_shared_from_this<Graph> {
    struct Key {};

public:
    // The view offset and scale the automation tab saves as {"x", "y", "zoom"}.
    struct Viewport {
        double x = 0;
        double y = 0;
        double zoom = 1;

        // Nothing unless the value is a JSON object with the three numbers.
        static std::optional<Viewport> read(const base::Json& json);
        base::Json json() const;
        friend bool operator==(const Viewport&, const Viewport&) = default;
    };

    // Where the step library is open: the view point it shows at and the graph point a picked
    // step goes to.
    struct Placement {
        ui::Point screen;
        ui::Point graph;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // A wire pulled from a port: the port, whether it is an output, what it carries, and the graph
    // point of the loose end.
    struct WireDrag {
        Edge::End anchor;
        bool fromOutput = true;
        Node::Flow flow = Node::Flow::pulse;
        ui::Point point;
        friend bool operator==(const WireDrag&, const WireDrag&) = default;
    };

    // One port row of a step card, `y` from the card's top.
    struct Row {
        Node::Port port;
        bool output = false;
        double y = 0;
        double height = 0;

        // "in." or "out." followed by the port's id.
        std::string id() const;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Card geometry, in graph points.
    static constexpr double width = 248;
    static constexpr double header = 28;
    static constexpr double row = 26;
    static constexpr double tallRow = 76;
    static constexpr double minZoom = 0.3;
    static constexpr double maxZoom = 2;
    // The pasteboard type of copied steps.
    static constexpr std::string_view pasteType = "dev.vexo.automation-steps";

    static std::shared_ptr<Graph> make(UUID id, std::shared_ptr<AutomationStore> store);
    Graph(Key, UUID id, std::shared_ptr<AutomationStore> store);
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    const UUID& id() const { return id_; }
    AutomationStore& store() const { return *store_; }
    const std::shared_ptr<AutomationStore>& sharedStore() const { return store_; }

    // Observed state; reading reports the read to the view being evaluated.
    ui::Size pan() const { return pan_.get(); }
    double zoom() const { return zoom_.get(); }
    const std::set<UUID>& selection() const { return selection_.get(); }
    const std::optional<WireDrag>& wire() const { return wire_.get(); }
    const std::optional<ui::Rect>& marquee() const { return marquee_.get(); }
    const std::optional<Placement>& library() const { return library_.get(); }
    const std::optional<UUID>& renaming() const { return renaming_.get(); }

    // Every write of pan or zoom runs `moved`, an equal value too.
    void setPan(ui::Size pan);
    void setZoom(double zoom);
    // Every write puts the one selected step into the store's focus, or clears it.
    void setSelection(std::set<UUID> selection);
    // Observers hear of every write of the wire and the library, equal or not.
    void setWire(std::optional<WireDrag> wire) { wire_.set(std::move(wire)); }
    void setMarquee(std::optional<ui::Rect> marquee) { marquee_.set(marquee); }
    void setLibrary(std::optional<Placement> library) { library_.set(library); }
    void setRenaming(std::optional<UUID> step) { renaming_.set(step); }

    // Not observed: the canvas view (the source of the window and its undo history), the graph
    // point under the mouse (none while it is outside the canvas), the canvas's visible size, and
    // what runs after every write of pan or zoom.
    std::weak_ptr<ui::NativeView> canvas;
    std::optional<ui::Point> pointer;
    ui::Size viewport;
    std::function<void()> moved;

    // The store's automation, or an empty one when the store has none with the id.
    Automation automation() const;
    // The runner of the automation's current or last run; null when it has not run.
    std::shared_ptr<Runner> runner() const;
    // The undo history of the canvas's window; null without a canvas in a window.
    ui::UndoManager* undo() const;
    // (pan, zoom); writing sets pan, then the zoom kept within 0.3...2.
    Viewport viewportState() const;
    void setViewportState(Viewport viewport);

    // Coordinates: a graph point p shows at p × zoom + pan.
    ui::Point toGraph(ui::Point view) const;
    ui::Point toScreen(ui::Point graph) const;
    // Scales by `factor` (the zoom kept within 0.3...2) so the graph point under `at` stays there.
    void zoom(double factor, ui::Point at);

    // Geometry.
    static std::vector<Row> rows(Node::Kind kind);
    static double height(Node::Kind kind);
    // 34 without rows, else 6 below the last.
    static double height(std::span<const Row> rows);
    // The graph point of a port; none when the step or the port is not there.
    static std::optional<ui::Point> point(const Edge::End& end, bool output, const Automation& automation);
    // The nearest fitting port within 24 view points of `point` for the dragged wire; none when
    // none is that near.
    std::optional<Edge::End> target(ui::Point point, const WireDrag& drag) const;
    // Where a step added without a chosen position goes.
    ui::Point opening() const;

    // Edits (Graph/GraphEditing.cpp). Each stores the automation and registers one named action.
    // `change` applies `edit` to the automation; with a name it registers an action restoring
    // `before` (else the automation as it was before the edit).
    void change(std::optional<std::string> name, std::optional<Automation> before,
                const std::function<void(Automation&)>& edit);
    void add(Node::Kind kind, ui::Point at);
    void connect(const Edge::End& from, const Edge::End& to);
    void deleteSelection();
    // Scrolls so the step's card is visible, 24 view points inside the edges.
    void reveal(const Node& step);

    // The clipboard (Graph/StepClipboard.cpp).
    void copySelection() const;
    bool canPaste() const;
    void paste();

    // Registers an action named `name` that takes the automation back from its state now to
    // `earlier` (Graph/GraphUndo.cpp).
    void registerUndo(const std::string& name, const Automation& earlier);

private:
    void registerUndo(const std::string& name, Automation earlier, Automation later);
    void apply(const std::string& name, const Automation& earlier, const Automation& later);

    UUID id_;
    std::shared_ptr<AutomationStore> store_;
    rt::Observable<ui::Size> pan_{ui::Size{40, 30}};
    rt::Observable<double> zoom_{1.0};
    rt::Observable<std::set<UUID>> selection_;
    ui::Notifying<std::optional<WireDrag>> wire_;
    rt::Observable<std::optional<ui::Rect>> marquee_;
    ui::Notifying<std::optional<Placement>> library_;
    rt::Observable<std::optional<UUID>> renaming_;
};

}  // namespace vexo::clockwork
