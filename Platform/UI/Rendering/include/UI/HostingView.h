#pragma once

// A native view that hosts declarative content: it evaluates its root view into a rendered tree,
// keeps the content's state between evaluations, and evaluates again when anything the content
// read (states, observable model fields, the system's accessibility options) changes. Updates
// are pulled: a change marks the view as needing an update and tells `onNeedsUpdate` observers
// (the host schedules `update()` on its loop); reading `tree()` brings it up to date first.
//
// The environment of the content is the base environment when one is set, else the window's
// appearance and the system's accessibility options. Events (pointer, taps, presses, typing,
// keys) go to elements by identity; the headless driver and the host's pages send them.
//
// Held through std::shared_ptr like every native view. Main thread.

#include "UI/Export.h"
#include "UI/NativeView.h"
#include "UI/RenderedTree.h"
#include "UI/Scrolling.h"
#include "UI/View.h"
#include "UI/ViewVisibility.h"

#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

namespace detail {
class StateStore;
}

class VEXO_UI_EXPORT HostingView : public NativeView {
public:
    enum class Sizing : unsigned char {
        none,                  // no size derived from the content; the frame decides
        intrinsicContentSize,  // the content's ideal size is the intrinsic content size
    };

    explicit HostingView(View root);
    ~HostingView() override;

    const View& rootView() const { return root_; }
    void setRootView(View root);

    void setSizing(Sizing sizing) { sizing_ = sizing; }
    Sizing sizing() const { return sizing_; }
    std::optional<Size> intrinsicContentSize() const override;
    bool hasIntrinsicSize() const override { return sizing_ == Sizing::intrinsicContentSize; }

    // Replaces the window- and system-derived environment (absent: derive it again).
    void setBaseEnvironment(std::optional<EnvironmentValues> values);
    const std::shared_ptr<ViewVisibility>& visibility() const { return visibility_; }

    bool needsUpdate() const { return dirty_; }
    void setNeedsUpdate();
    // Evaluates when needed and tells the update's observers; the actions of elements that appeared
    // or disappeared run after, and what they change is left for the next update.
    void update();
    // The current tree, after updating as long as updates cause more changes (a bounded number
    // of rounds).
    const RenderedTree& tree();
    // The tree of the last update, as it is (null before the first); for hosts that push
    // changes themselves.
    const RenderedTree* currentTree() const { return tree_ ? &*tree_ : nullptr; }
    // The changes of the last update against the one before.
    const std::vector<Change>& lastChanges() const { return changes_; }
    // The tree the last update replaced (null when there was none): what lastChanges() compares
    // the current tree with. It goes when the next evaluation starts.
    const RenderedTree* previousTree() const { return retired_ ? &*retired_ : nullptr; }
    std::uint64_t evaluationCount() const { return evaluations_; }

    rt::Off onNeedsUpdate(std::function<void()> observer);
    rt::Off onUpdate(std::function<void()> observer);

    // Events, addressed by element identity. Each returns whether something took it.
    // The pointer is over the element's content (`fromModifier` 0), or over the area that the
    // element's modifier `fromModifier` adds (its padding, say) and not inside it; absent: over
    // nothing. Hover actions of the element and its ancestors are told about entering and leaving.
    void setPointer(std::optional<std::uint64_t> identity, std::size_t fromModifier = 0);
    // `location`: where, in the coordinate space of the tap that takes it (those that ask for one).
    bool tap(std::uint64_t identity, int count = 1, Point location = {});
    bool pressDown(std::uint64_t identity);
    // Ends a press; the button acts when the press ends over it.
    bool pressUp(std::uint64_t identity, bool inside = true);
    bool type(std::uint64_t identity, const std::string& text);
    // Replaces a text field's text, as an editor that owns the field's text (a page's input with
    // its own editing and input methods) reports it; the field takes the keyboard focus.
    bool setText(std::uint64_t identity, const std::string& text);
    // The person scrolls the scroll view that is the element or holds it to the offset (kept inside
    // the content): its phase is `interacting` until it has been evaluated at the new offset.
    // `atEnd`: whether the front, which lays the content out itself, shows the end of it there
    // (absent: the end as measured here).
    bool scroll(std::uint64_t identity, Point offset, std::optional<bool> atEnd = std::nullopt);
    // The scroll view that is the element or holds it enters the phase; its phase watchers hear of
    // the change at once.
    bool setScrollPhase(std::uint64_t identity, ScrollPhase phase);
    bool submit(std::uint64_t identity);
    // What a drag that starts on the element carries: the item of the nearest drag source around
    // it; nothing when none is.
    std::optional<PasteboardItem> dragItem(std::uint64_t identity);
    // Drops the items on the element: the nearest drop destination around it that takes one of
    // their types gets them. False when none took them.
    bool drop(std::uint64_t identity, const std::vector<PasteboardItem>& items);
    // A pointer drag that starts on the element: the innermost drag gesture around it (Gestures.h)
    // takes it. Locations are in the coordinate space that gesture measures in. dragBegan is false
    // when no gesture is around the element; dragEnded tells whether the gesture had begun (a drag
    // that never went its minimum distance is a click).
    bool dragBegan(std::uint64_t identity, Point location);
    bool dragMoved(Point location, EventModifiers modifiers);
    bool dragEnded(Point location, EventModifiers modifiers);
    // Escape dismisses the sheet presented last, else runs the exit command; shortcuts and typing go
    // where they belong.
    bool key(const KeyPress& press);
    // The text field that has the keyboard focus.
    std::optional<std::uint64_t> focusedField() const { return focused_; }
    // Gives the keyboard focus to the text field (none: to nothing); the focus bindings of the field
    // losing it and of the field taking it are written. False when it is no enabled text field.
    bool focus(std::optional<std::uint64_t> identity);
    // The front tells the size it drew an element at (a size reader, a view watching its size).
    void reportSize(std::uint64_t identity, Size size);
    // Dismisses the sheet whose root is the element or holds it; false when none does.
    bool dismissSheet(std::uint64_t identity);
    // A click on the link to `url` in the styled text: the text's link action opens it. False when
    // the text holds no such link or nothing around it opens links.
    bool openLink(std::uint64_t identity, const std::string& url);

    // A key while the view is first responder: its content's shortcuts and fields, else the
    // superview's.
    void keyDown(const KeyEvent& event) override;
    std::string html(const ColorTraits& traits) const override;

protected:
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void viewDidChangeEffectiveAppearance() override;
    // A new size offers the content another size: evaluated again.
    void layout() override;

private:
    struct Token {};
    struct HoverTarget {
        std::uint64_t identity;
        std::size_t index;
        friend bool operator==(const HoverTarget&, const HoverTarget&) = default;
    };

    void updateVisibility();
    std::shared_ptr<const EnvironmentValues> baseEnvironment();
    const Element* element(std::uint64_t identity);
    std::vector<HoverTarget> hoverTargets(const Element& element, std::size_t fromModifier) const;
    const Element* buttonAround(const Element& element) const;
    bool hittable(const Element& element) const;

    // Lives as long as the view; what outlives the view holds it weakly.
    std::shared_ptr<Token> token_ = std::make_shared<Token>();
    View root_;
    Sizing sizing_ = Sizing::none;
    std::optional<EnvironmentValues> baseOverride_;
    std::shared_ptr<ViewVisibility> visibility_ = std::make_shared<ViewVisibility>();
    std::unique_ptr<detail::StateStore> store_;
    std::optional<RenderedTree> tree_;
    // The tree before the current one, dropped when the next evaluation starts so that its memory
    // serves the new tree.
    std::optional<RenderedTree> retired_;
    std::vector<Change> changes_;
    std::vector<rt::Off> subscriptions_;
    std::optional<Animation> pendingAnimation_;
    bool dirty_ = true;
    bool updating_ = false;
    Size laidOutSize_;
    std::uint64_t pass_ = 0;
    std::uint64_t evaluations_ = 0;
    struct DragSession {
        std::uint64_t owner;  // the element whose modifier is the gesture
        std::size_t index;
        Point start;
        bool began = false;
    };
    // The gesture's current form (the tree may have been evaluated since the drag began), or null.
    const DragGesture* dragGesture(const DragSession& session);
    std::vector<HoverTarget> hovered_;
    std::optional<DragSession> drag_;
    std::optional<std::uint64_t> focused_;
    rt::ObserverList<> needsUpdateObservers_;
    rt::ObserverList<> updateObservers_;
};

}  // namespace vexo::ui
