#pragma once

// One window's page in the web front: the window's views drawn as HTML and kept live. Each native
// view in the window is a surface with a key of its own: a hosting view draws its rendered tree
// (its elements carry ids under the surface's key, so the page finds what a patch addresses), a
// view with subviews draws them as surfaces in turn, any other view its own HTML. A surface drawn
// once stays on the page while it is shown, so drawing its surroundings again leaves it as it is
// (the page moves it into its new place).
//
// Changes go out as patches: a hosting view's update is turned into ops from the layer's diff,
// a view that needs display is drawn again, and the ops of one turn of the loop are sent as one
// message to every page of the window. Surfaces that left the window are dropped at the end of
// the turn, on both sides. A view that shows a stream of frames (a web page, a window mirror) is
// drawn as a canvas; its latest frame follows each drawing of it and each new frame, as a binary
// message after the turn's patch. A streaming view made the window's first responder is drawn
// as focused, and drawn again when it stops being it.
//
// Messages (JSON text):
//   {"t":"page","title":T,"html":H}      the whole window
//   {"t":"patch","ops":[...]}            ops: ["r",key,html] replace, ["d",key] remove,
//                                        ["i",key,before,html] insert, ["o",key,[keys]] order,
//                                        ["y",key,style] the style of the node holding key's children,
//                                        ["s",surface,html] a surface's content anew,
//                                        ["u",surface] a surface gone, ["t",title] the window's title
//
// Held by the WebFront; main thread.

#include "UI/Color.h"
#include "UI/HostingView.h"
#include "UI/NativeView.h"

#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::host {

class FrontPage {
public:
    struct Services {
        // Sends a message to every page of the window that is up to date.
        std::function<void(const std::string& message)> send;
        // Sends a streaming surface's frame (FrontStreams) to every page of the window.
        std::function<void(std::uint64_t surface, const std::string& frame)> sendFrame;
        std::function<void(const std::string& event, const std::string& message)> log;
    };

    FrontPage(rt::MainLoop& loop, std::shared_ptr<ui::NativeWindow> window, Services services);
    ~FrontPage();
    FrontPage(const FrontPage&) = delete;
    FrontPage& operator=(const FrontPage&) = delete;

    const std::shared_ptr<ui::NativeWindow>& window() const { return window_; }
    // The whole window as a "page" message, after what was pending went out, naming the last text
    // the page sent that it shows.
    std::string pageMessage(std::int64_t textsTaken);
    // Sends the ops collected so far now.
    void flush();
    // The number of the window's newest drawing: of the patches sent, and one more while the host
    // has drawn what it has not sent yet. Pages and patches carry the number, and the page's
    // messages the number of the last it took in.
    std::uint64_t newestDrawing() const { return drawings_ + (ops_.empty() ? 0 : 1); }
    // Brings the hosting views shown up to date now rather than in their turn, outermost first, so
    // what a click just asked for is there before a key typed after it.
    void settle();

    // The view of a surface the page shows; null for other keys.
    ui::NativeView* view(std::uint64_t surface) const;
    // The hosting view of a surface the page shows; null for other keys.
    ui::HostingView* hostingView(std::uint64_t surface) const;
    // The hosting views shown, outermost first: where keys go that no surface took.
    std::vector<ui::HostingView*> hostingViews() const;
    ui::ColorTraits traits() const;

private:
    struct Surface {
        std::weak_ptr<ui::NativeView> view;
        ui::HostingView* hosting = nullptr;
        bool mounted = false;                 // the pages have its content
        std::vector<std::uint64_t> children;  // surfaces drawn inside it, as of its last drawing
        // Of a hosting view: the field the pages were last told has the keyboard focus.
        std::optional<std::uint64_t> toldFocus;
        std::vector<rt::Off> observations;
    };

    std::uint64_t keyOf(ui::NativeView& view);
    // The surface with its content when it is not on the pages yet, else its place.
    std::string drawSurface(ui::NativeView& view);
    std::string drawContent(std::uint64_t key, Surface& surface);
    std::vector<std::uint64_t> nativeChildren(const ui::RenderedTree& tree);
    void hostingUpdated(std::uint64_t key);
    void needsDisplay(std::uint64_t key);
    void firstResponderChanged();
    void scheduleFlush();
    // Starts an op of the surface in ops_ (its comma included).
    void beginOp(std::uint64_t surface);
    // The turn's ops, less those of surfaces the pages no longer have: a surface taken off the page
    // in the turn its own change came is gone there before its ops would be applied.
    std::string shownOps();
    // Drops the surfaces no longer reachable from the window's content.
    void sweep();

    rt::MainLoop& loop_;
    std::shared_ptr<ui::NativeWindow> window_;
    Services services_;
    std::map<const ui::NativeView*, std::uint64_t> keys_;
    std::map<std::uint64_t, Surface> surfaces_;
    std::uint64_t nextKey_ = 0;
    std::string ops_;  // the ops of this turn, comma-separated JSON arrays
    std::uint64_t drawings_ = 0;
    // Where the ops of each surface begin in ops_, in order; surface 0 stands for the page's own.
    struct OpsOf {
        std::uint64_t surface = 0;
        std::size_t start = 0;
    };
    std::vector<OpsOf> opsOf_;
    std::set<std::uint64_t> framesDue_;  // streaming surfaces whose frame goes out after the patch
    bool drawing_ = false;
    bool flushScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    rt::Off contrastObservation_;
    // The streaming surface drawn as the window's first responder, which the page gives the keys.
    std::optional<std::uint64_t> focusedStream_;
    // The first responder the pages last heard of: drawn again when it loses the keyboard, so no
    // page keeps giving it the keys.
    std::weak_ptr<ui::NativeView> responder_;
    rt::Off responderObservation_;
    // The window title the pages were last told.
    std::string toldTitle_;
};

}  // namespace vexo::host
