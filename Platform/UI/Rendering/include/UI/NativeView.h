#pragma once

// Native views and windows: the stand-in for the platform's retained view objects. A view has a
// frame, a hidden flag, a superview and subviews, and the window it is in; it is told when it
// moves to another window, when it or an ancestor is hidden or shown again, when the window's
// appearance changes and when its frame changes. Subclasses draw themselves into HTML for the
// host's pages. Views are held through std::shared_ptr; a superview owns its subviews, a window
// its content view, and a view refers to its superview and window weakly. Main thread.

#include "UI/Export.h"
#include "UI/Color.h"
#include "UI/EditCommand.h"
#include "UI/Geometry.h"
#include "UI/KeyEvent.h"
#include "UI/Keyboard.h"

#include "Runtime/Off.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::rt {
template <class... Args>
class ObserverList;
}

namespace vexo::ui {

class NativeWindow;
class UndoManager;

// What a window tells observers of itself (`NativeWindow::onNotification`): its size changed, a
// live resize ended, or its backing scale factor changed.
enum class WindowNotification : std::uint8_t { didResize, didEndLiveResize, didChangeBackingProperties };

struct MouseEvent {
    Point location;  // in the window (in the view itself for a view that takes the pointer, PointerEvent)
    int clickCount = 1;
    EventModifiers modifiers = EventModifiers::none;
};

// The pointer over a view, the wheel and the pinch, as the front delivers them to a view that takes
// them (`takesPointerEvents`): locations in the view's own coordinates, the origin at its top-left
// corner, y growing downwards.
struct PointerEvent {
    Point location;
    EventModifiers modifiers = EventModifiers::none;
};

struct ScrollWheelEvent {
    Point location;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    // Pixel deltas of a trackpad or a smooth wheel; false for a wheel counted in lines.
    bool hasPreciseScrollingDeltas = false;
    EventModifiers modifiers = EventModifiers::none;
};

struct MagnifyEvent {
    Point location;
    double magnification = 0;  // the change of scale the pinch asks for: 0.1 grows by a tenth
    EventModifiers modifiers = EventModifiers::none;
};

// How a view's frame follows a change of its superview's size: not at all, or growing and
// shrinking in width, in height, or both, by as much as the superview did (the platform's values).
enum class AutoresizingMask : std::uint8_t { none = 0, widthSizable = 2, heightSizable = 16 };
constexpr AutoresizingMask operator|(AutoresizingMask a, AutoresizingMask b) {
    return static_cast<AutoresizingMask>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool contains(AutoresizingMask mask, AutoresizingMask part) {
    return (static_cast<std::uint8_t>(mask) & static_cast<std::uint8_t>(part)) != 0;
}

class VEXO_UI_EXPORT NativeView : public std::enable_shared_from_this<NativeView> {
public:
    NativeView();
    virtual ~NativeView();
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;

    Rect frame() const { return frame_; }
    // Sets the frame, resizes the subviews by their masks and lays the view out again (`layout`).
    void setFrame(Rect frame);
    AutoresizingMask autoresizingMask = AutoresizingMask::none;
    // Where the front draws the view over its superview: filling it (none), or at the size of its
    // frame, that far in from the superview's top and trailing edges (a floating button, say).
    struct CornerPin {
        double top = 0;
        double trailing = 0;
    };
    std::optional<CornerPin> pinnedTopTrailing;
    // Whether hovering the view shows the views inside it that are shown only on hover
    // (`View::shownOnHover`), as a declarative view's `hoverArea` does.
    bool isHoverArea = false;
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;

    std::shared_ptr<NativeWindow> window() const { return window_.lock(); }
    NativeView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<NativeView>>& subviews() const { return subviews_; }
    // Moves `view` here from wherever it was, as the last subview.
    void addSubview(std::shared_ptr<NativeView> view);
    void removeFromSuperview();

    // Layout on demand: a view marked as needing layout lays itself out (`layout`) when it, or a
    // view around it, is asked to lay out its subtree.
    bool needsLayout() const { return needsLayout_; }
    void setNeedsLayout(bool needsLayout = true) { needsLayout_ = needsLayout; }
    void layoutSubtreeIfNeeded();

    // Whether the view's window is in a live resize; false outside a window.
    bool inLiveResize() const;
    // The view's window's backing scale factor; 2 outside a window.
    double backingScaleFactor() const;
    // The window's appearance, or aqua outside a window.
    NativeAppearance effectiveAppearance() const;
    // The size the view asks for when nothing else decides; none by default.
    virtual std::optional<Size> intrinsicContentSize() const;
    // Whether the view has an intrinsic content size, without working it out.
    virtual bool hasIntrinsicSize() const { return intrinsicContentSize().has_value(); }
    // The deepest view under `point` (in this view's coordinates) that takes hits, or null.
    virtual NativeView* hitTest(Point point);

    // What the view draws changed: its own drawing, or which subviews it holds or hides (those
    // changes mark their superview themselves). Observers (a page that shows the view) are told.
    void setNeedsDisplay();
    rt::Off onNeedsDisplay(std::function<void()> observer);

    virtual void mouseDown(const MouseEvent& event);
    // Whether the view wants the pointer's movements, the wheel and the pinch over it, and its size
    // as the page shows it (the front then sets its frame); no by default.
    virtual bool takesPointerEvents() const { return false; }
    virtual void mouseMoved(const PointerEvent&) {}
    // The pointer left the view.
    virtual void mouseExited(const PointerEvent&) {}
    virtual void scrollWheel(const ScrollWheelEvent&) {}
    virtual void magnify(const MagnifyEvent&) {}
    // Whether the view takes the keyboard focus (becomes its window's first responder); no by default.
    virtual bool acceptsFirstResponder() const { return false; }
    // Told after the view became its window's first responder.
    virtual void becameFirstResponder() {}
    // A key pressed while the view is its window's first responder. By default the view passes it
    // on to its superview, as far as a view that takes it.
    virtual void keyDown(const KeyEvent& event);
    // The view's answer to an Edit command: nothing when it does not respond to the command (the
    // window asks its superview next), else whether the command is enabled now.
    virtual std::optional<bool> validateEditCommand(EditCommand) const { return std::nullopt; }
    // Carries out an Edit command the view responds to and found enabled.
    virtual void performEditCommand(EditCommand) {}
    // The view as HTML for the host's pages, its colours resolved for `traits`.
    virtual std::string html(const ColorTraits& traits) const;
    // What the view paints, as CSS declarations of a background ("background:...;"), when it can
    // be drawn as one (so the HTML renderer can show it through a text mask); none by default.
    virtual std::optional<std::string> cssPaint(const ColorTraits& traits) const;

protected:
    virtual void viewDidMoveToWindow() {}
    virtual void viewDidHide() {}
    virtual void viewDidUnhide() {}
    virtual void viewDidChangeEffectiveAppearance() {}
    virtual void layout() {}

private:
    friend class NativeWindow;
    void setWindow(const std::shared_ptr<NativeWindow>& window);
    void tellHiddenChanged(bool hidden);
    void tellAppearanceChanged();

    Rect frame_;
    bool hidden_ = false;
    bool needsLayout_ = false;
    NativeView* superview_ = nullptr;
    std::weak_ptr<NativeWindow> window_;
    std::vector<std::shared_ptr<NativeView>> subviews_;
    std::unique_ptr<rt::ObserverList<>> displayObservers_;  // made when first observed
};

// A window: the root of a view hierarchy with a title, a frame, a background colour, and visible
// and key states. At most one window is key; the host names its main window. A delegate hears of
// closing and losing key status. The key, visible, first-responder and frame-saving members are in
// NativeWindowState.cpp.
class VEXO_UI_EXPORT NativeWindow : public std::enable_shared_from_this<NativeWindow> {
public:
    class VEXO_UI_EXPORT Delegate {
    public:
        virtual ~Delegate();
        virtual void windowWillClose(NativeWindow&) {}
        virtual void windowDidResignKey(NativeWindow&) {}
    };

    static std::shared_ptr<NativeWindow> make(Rect frame = {{0, 0}, {800, 600}});
    explicit NativeWindow(Rect frame);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    Rect frame() const { return frame_; }
    const std::shared_ptr<NativeView>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<NativeView> view);

    NativeAppearance appearance() const { return appearance_; }
    void setAppearance(NativeAppearance appearance);

    std::string title;
    // The window's identifier, by which the application finds it ("vexo.main" for the main window).
    std::string identifier;
    // Drawn behind the content; none: the theme's default.
    std::optional<Color> backgroundColor;
    Size minSize;

    // Moves and resizes the window (no smaller than minSize) and its content view; a window with
    // an autosave name saves the frame in the defaults store. A change of size is told as
    // `didResize`.
    void setFrame(Rect frame);

    // Device pixels per point of the screen the window is on, as the front reports it (the
    // browser's device pixel ratio); 2 until one is reported. A change is told as
    // `didChangeBackingProperties` (NativeWindowDisplay.cpp).
    double backingScaleFactor() const { return backingScaleFactor_; }
    void setBackingScaleFactor(double scale);
    // Whether the person is resizing the window now; the end of a live resize is told as
    // `didEndLiveResize`.
    bool inLiveResize() const { return inLiveResize_; }
    void beginLiveResize();
    void endLiveResize();
    rt::Off onNotification(std::function<void(WindowNotification)> observer);
    void setDelegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }
    bool isVisible() const { return visible_; }
    bool isKey() const;
    // Shows the window and makes it key; the window that was key resigns.
    void makeKeyAndOrderFront();
    // Hides the window; a key window resigns.
    void orderOut();
    // Closes as the user's close button does: the delegate hears windowWillClose, then the window
    // is ordered out (it stays built).
    void performClose();
    NativeView* firstResponder() const { return firstResponder_.lock().get(); }
    // Makes a view of this window that accepts it the first responder; false otherwise.
    bool makeFirstResponder(NativeView* view);
    // Told after another view (or none) became the first responder.
    rt::Off onFirstResponderChange(std::function<void()> observer);

    // The window's undo history, made when first asked for.
    UndoManager& undoManager();
    // The view an Edit command goes to: the first responder, or the nearest of its superviews,
    // that responds to it; null when none does.
    NativeView* editTarget(EditCommand command) const;
    // Whether the Edit menu's item is enabled: its target's answer; Undo and Redo without a target
    // follow the window's undo history.
    bool validateEditCommand(EditCommand command) const;
    // Sends the command to its target (Undo and Redo without one to the undo history) when it is
    // enabled; whether it was.
    bool performEditCommand(EditCommand command);

    // The frame saved under `name` in the defaults store, if any, becomes the window's frame.
    bool setFrameUsingName(const std::string& name);
    // Later moves and resizes are saved under `name` ("" stops saving).
    void setFrameAutosaveName(std::string name);
    const std::string& frameAutosaveName() const { return autosaveName_; }

    // The window the application treats as its main window (the host's), if any.
    static std::shared_ptr<NativeWindow> mainWindow();
    static void setMainWindow(const std::shared_ptr<NativeWindow>& window);
    static std::shared_ptr<NativeWindow> keyWindow();
    // The frame of the screen windows are placed on.
    static Rect screenFrame();

    // What the window does for the user; the host's pages carry these out.
    void miniaturize() { ++miniaturizeCount_; }
    void zoom() { ++zoomCount_; }
    void performDrag(const MouseEvent& event);
    int miniaturizeCount() const { return miniaturizeCount_; }
    int zoomCount() const { return zoomCount_; }
    int dragCount() const { return dragCount_; }

private:
    // Tells the observers of `onNotification`.
    void tell(WindowNotification notification);

    Rect frame_;
    std::shared_ptr<NativeView> contentView_;
    NativeAppearance appearance_;
    std::weak_ptr<Delegate> delegate_;
    std::weak_ptr<NativeView> firstResponder_;
    std::unique_ptr<rt::ObserverList<>> responderObservers_;  // made when first observed
    std::unique_ptr<UndoManager> undoManager_;
    std::string autosaveName_;
    bool visible_ = false;
    double backingScaleFactor_ = 2;
    bool inLiveResize_ = false;
    std::unique_ptr<rt::ObserverList<WindowNotification>> notificationObservers_;  // made when first observed
    int miniaturizeCount_ = 0;
    int zoomCount_ = 0;
    int dragCount_ = 0;
};

}  // namespace vexo::ui
