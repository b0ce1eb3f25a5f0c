#pragma once

// `View`: a declarative description of part of a user interface, as a value. Views are built by
// the functions of Views.h (`Text`, `HStack`, `Button`, shapes, ...) and by component views, and
// changed by modifiers (`padding`, `background`, `font`, `onHover`, ...), each of which returns a
// new view and leaves the original as it was. Modifiers apply inside out: in
// `Text("a").padding(4).background(c)` the background covers the padding.
//
// A component view is a copyable struct with `View body() const`; it converts to `View`. Its
// body is evaluated when the tree is rendered, under the environment of its place (`env()`), and
// its `State` members are kept per identity (Views.h, State.h).
//
// Identity: a child is identified by its position among its siblings, or by `id(...)` when set;
// keep positions stable with empty views (`View()`) where content comes and goes, or use ids.
//
// Copies share their description, so views are cheap to copy. Built and rendered on the main
// thread.

#include "UI/Export.h"
#include "UI/Accessibility.h"
#include "UI/Animation.h"
#include "UI/Color.h"
#include "UI/Environment.h"
#include "UI/Font.h"
#include "UI/Forward.h"
#include "UI/Geometry.h"
#include "UI/Keyboard.h"
#include "UI/PasteboardItem.h"
#include "UI/Shape.h"
#include "UI/State.h"
#include "UI/SymbolEffect.h"
#include "UI/Transition.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace vexo::rt {
template <class T>
class Task;
}

namespace vexo::ui {

// The lines a text field shows: one for a plain field; a field of more grows downward with its
// text from `minimum` to `maximum` lines, then scrolls.
struct TextFieldLines {
    int minimum = 1;
    int maximum = 1;
    friend bool operator==(const TextFieldLines&, const TextFieldLines&) = default;
};

class View;
class ButtonStyle;
struct DragGesture;
struct ScrollPosition;
struct ScrollMetrics;
enum class ScrollPhase : std::uint8_t;
enum class TruncationMode : std::uint8_t;

// `View` itself is ruled out first: checking its own copy would otherwise recurse.
template <class C>
concept ComponentView = !std::same_as<C, View> && std::copy_constructible<C> && requires(const C& component) {
    { component.body() } -> std::same_as<View>;
};

enum class NodeKind : std::uint8_t {
    empty,
    text,
    symbol,
    shape,
    spacer,
    stack,
    button,
    textField,
    group,
    component,
    native,
    scrollView,
    menu,
    divider,
    progress,
    grid,
    reader,
    image,
    drawing,
    transform,
};
std::string_view toString(NodeKind kind);

// The sizes of the platform's controls, as spinners take them.
enum class ControlSize : std::uint8_t { mini, small, regular };

// Whether scroll views show their scroll indicators (bars) while they scroll.
enum class ScrollIndicatorVisibility : std::uint8_t { automatic, hidden };

// What a text field edits: one line of text, a time of day, a local date with a time, or text of
// many lines (the text editor: Return adds a line rather than submitting).
enum class TextFieldKind : std::uint8_t { text, time, dateTime, multiline };

// How toggles draw (Controls.h): a box with a check mark, or a sliding switch.
enum class ToggleStyle : std::uint8_t { checkbox, switchStyle };

enum class BlendMode : std::uint8_t { normal, destinationOut, multiply, screen, plusLighter };

// Size limits of `frame`; absent values leave the content's own.
struct FrameOptions {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> minWidth;
    std::optional<double> maxWidth;
    std::optional<double> minHeight;
    std::optional<double> maxHeight;
    Alignment alignment = Alignment::center();
    friend bool operator==(const FrameOptions&, const FrameOptions&) = default;
};

namespace detail {

class ComponentHolderBase;
struct ComponentStates;

// What the evaluator needs of one component type.
struct ComponentType {
    const char* name;
    std::uint64_t hash;
    std::size_t size;
    View (*body)(const ComponentHolderBase&);
    std::shared_ptr<ComponentHolderBase> (*clone)(const ComponentHolderBase&);
    const void* (*address)(const ComponentHolderBase&);
    // Null for types without equality.
    bool (*equal)(const ComponentHolderBase&, const ComponentHolderBase&);
};

std::uint64_t hashName(const char* name);

// A component value in the tree. The layer knows where each evaluated component lives, so its
// State members find their values.
class VEXO_UI_EXPORT ComponentHolderBase {
public:
    explicit ComponentHolderBase(const ComponentType& type) : type_(&type) {}
    virtual ~ComponentHolderBase();
    ComponentHolderBase(const ComponentHolderBase&) = delete;
    ComponentHolderBase& operator=(const ComponentHolderBase&) = delete;

    const ComponentType& type() const { return *type_; }
    // Set by the evaluator: the state of the component's place in the tree.
    std::weak_ptr<ComponentStates> states;
    std::uint64_t identity = 0;
    std::uint64_t pass = 0;
    // Set by `Equatable`: a value equal to the last one at its place keeps the body it built then.
    bool skipsEqual = false;

private:
    const ComponentType* type_;
};

template <class C>
class ComponentHolder final : public ComponentHolderBase {
public:
    explicit ComponentHolder(C value) : ComponentHolderBase(typeOf()), value(std::move(value)) {}
    C value;

    static const ComponentType& typeOf() {
        static const ComponentType type{
            typeid(C).name(),
            hashName(typeid(C).name()),
            sizeof(C),
            [](const ComponentHolderBase& holder) { return static_cast<const ComponentHolder&>(holder).value.body(); },
            [](const ComponentHolderBase& holder) -> std::shared_ptr<ComponentHolderBase> {
                FreshCopies fresh;
                return std::make_shared<ComponentHolder>(static_cast<const ComponentHolder&>(holder).value);
            },
            [](const ComponentHolderBase& holder) -> const void* {
                return &static_cast<const ComponentHolder&>(holder).value;
            },
            equalFunction(),
        };
        return type;
    }

private:
    static constexpr auto equalFunction() {
        bool (*equal)(const ComponentHolderBase&, const ComponentHolderBase&) = nullptr;
        if constexpr (std::equality_comparable<C>)
            equal = [](const ComponentHolderBase& a, const ComponentHolderBase& b) {
                return static_cast<const ComponentHolder&>(a).value == static_cast<const ComponentHolder&>(b).value;
            };
        return equal;
    }
};

}  // namespace detail

class View {
public:
    // The empty view: draws nothing, takes no space, keeps its place among siblings.
    View();
    template <ComponentView C>
    View(C component) : View(std::make_shared<detail::ComponentHolder<C>>(std::move(component))) {}
    // A shape filled with the foreground colour.
    View(const Shape& shape);

    NodeKind kind() const;
    bool isEmpty() const { return kind() == NodeKind::empty; }
    const ViewNode& node() const { return *node_; }
    const std::shared_ptr<const ViewNode>& sharedNode() const { return node_; }

    // Layout.
    View padding(double length) const&;
    View padding(double length) &&;
    View padding(Edges edges, double length) const&;
    View padding(Edges edges, double length) &&;
    View padding(EdgeInsets insets) const&;
    View padding(EdgeInsets insets) &&;
    View frame(FrameOptions options) const&;
    View frame(FrameOptions options) &&;
    View fixedSize(bool horizontal = true, bool vertical = true) const&;
    View fixedSize(bool horizontal = true, bool vertical = true) &&;
    View offset(double x, double y) const&;
    View offset(double x, double y) &&;

    // Layers.
    View background(View view, Alignment alignment = Alignment::center()) const&;
    View background(View view, Alignment alignment = Alignment::center()) &&;
    View overlay(View view, Alignment alignment = Alignment::center()) const&;
    View overlay(View view, Alignment alignment = Alignment::center()) &&;
    // Shows this view only where `view` is opaque.
    View mask(View view, Alignment alignment = Alignment::center()) const&;
    View mask(View view, Alignment alignment = Alignment::center()) &&;

    // Drawing.
    View opacity(double value) const&;
    View opacity(double value) &&;
    View scaleEffect(double scale, UnitPoint anchor = UnitPoint::center()) const&;
    View scaleEffect(double scale, UnitPoint anchor = UnitPoint::center()) &&;
    // Turns the drawing clockwise by `degrees` about `anchor`; the layout keeps the unturned frame.
    View rotationEffect(double degrees, UnitPoint anchor = UnitPoint::center()) const&;
    View rotationEffect(double degrees, UnitPoint anchor = UnitPoint::center()) &&;
    View blur(double radius, bool opaque = false) const&;
    View blur(double radius, bool opaque = false) &&;
    View brightness(double amount) const&;
    View brightness(double amount) &&;
    View shadow(Color color, double radius, double x = 0, double y = 0) const&;
    View shadow(Color color, double radius, double x = 0, double y = 0) &&;
    View clipShape(Shape shape) const&;
    View clipShape(Shape shape) &&;
    View blendMode(BlendMode mode) const&;
    View blendMode(BlendMode mode) &&;
    View compositingGroup() const&;
    View compositingGroup() &&;

    // Values for the content (environment).
    View font(Font font) const&;
    View font(Font font) &&;
    View foreground(Color color) const&;
    View foreground(Color color) &&;
    View tint(Color color) const&;
    View tint(Color color) &&;
    View lineLimit(std::optional<int> lines) const&;
    View lineLimit(std::optional<int> lines) &&;
    // Where text that does not fit its lines is cut (Truncation.h); the tail by default.
    View truncationMode(TruncationMode mode) const&;
    View truncationMode(TruncationMode mode) &&;
    // Digits of the texts inside take one width each, so counts and times do not shift as they
    // change (SubtreeLooks.h).
    View monospacedDigit() const&;
    View monospacedDigit() &&;
    // The subtree is drawn in `scheme` whatever the window's appearance, its colours and the
    // system controls inside it alike (SubtreeLooks.h).
    View colorScheme(ColorScheme scheme) const&;
    View colorScheme(ColorScheme scheme) &&;
    // Whether the scroll views inside show their indicators (SubtreeLooks.h).
    View scrollIndicators(ScrollIndicatorVisibility visibility) const&;
    View scrollIndicators(ScrollIndicatorVisibility visibility) &&;
    View multilineTextAlignment(TextAlignment alignment) const&;
    View multilineTextAlignment(TextAlignment alignment) &&;
    View disabled(bool disabled) const&;
    View disabled(bool disabled) &&;
    // The style of the buttons inside (ButtonStyle.h).
    View buttonStyle(ButtonStyle style) const&;
    View buttonStyle(ButtonStyle style) &&;
    template <class T>
    View environment(const EnvironmentKey<T>& key, T value) const& {
        return View(*this).environment(key, std::move(value));
    }
    template <class T>
    View environment(const EnvironmentKey<T>& key, T value) && {
        return std::move(*this).environmentWrite(std::make_shared<KeyedEnvironmentWrite<T>>(key, std::move(value)));
    }
    template <class T>
    View environmentObject(std::shared_ptr<T> object) const& {
        return View(*this).environmentObject(std::move(object));
    }
    template <class T>
    View environmentObject(std::shared_ptr<T> object) && {
        return std::move(*this).environmentWrite(std::make_shared<ObjectEnvironmentWrite<T>>(std::move(object)));
    }

    // Interaction.
    View allowsHitTesting(bool allowed) const&;
    View allowsHitTesting(bool allowed) &&;
    // The area that takes pointer events.
    View contentShape(Shape shape) const&;
    View contentShape(Shape shape) &&;
    View onHover(std::function<void(bool)> action) const&;
    View onHover(std::function<void(bool)> action) &&;
    // Shown only while the pointer is over the nearest hover area around the view (`hoverArea`, or
    // a native view that is one), or while the focus is inside it; the page shows and hides it
    // itself, without a round trip. Tests read it with `Node::isShownOnHover`.
    View shownOnHover() const&;
    View shownOnHover() &&;
    // The area whose hovering shows the `shownOnHover` views inside it.
    View hoverArea() const&;
    View hoverArea() &&;
    // Whether the person may select the text inside with the pointer and copy it, as the nearest
    // such modifier around a text says (`Node::isTextSelectable`; none: not selectable).
    View textSelection(bool enabled) const&;
    View textSelection(bool enabled) &&;
    View onTapGesture(std::function<void()> action, int count = 1) const&;
    View onTapGesture(std::function<void()> action, int count = 1) &&;
    // A tap told where it happened, in the coordinate space named `coordinateSpace` (a view around
    // it named with `coordinateSpace`; empty: the view's own).
    View onTapGesture(int count, std::string coordinateSpace, std::function<void(Point)> action) const&;
    View onTapGesture(int count, std::string coordinateSpace, std::function<void(Point)> action) &&;
    View onAppear(std::function<void()> action) const&;
    View onAppear(std::function<void()> action) &&;
    View onDisappear(std::function<void()> action) const&;
    View onDisappear(std::function<void()> action) &&;
    // The exit command: Escape.
    View onExitCommand(std::function<void()> action) const&;
    View onExitCommand(std::function<void()> action) &&;
    View onSubmit(std::function<void()> action) const&;
    View onSubmit(std::function<void()> action) &&;
    View keyboardShortcut(KeyboardShortcut shortcut) const&;
    View keyboardShortcut(KeyboardShortcut shortcut) &&;
    // Binds the scroll views inside to a position: a request made through the binding scrolls them,
    // once the content is laid out (Scrolling.h).
    View scrollPosition(Binding<ScrollPosition> position) const&;
    View scrollPosition(Binding<ScrollPosition> position) &&;
    // Calls `action` with the content offset of the scroll views inside whenever it changes (by the
    // person scrolling or by a request), not for the offset they start at.
    View onScrollOffsetChange(std::function<void(Point offset)> action) const&;
    View onScrollOffsetChange(std::function<void(Point offset)> action) &&;
    // The scroll views inside start with the point `anchor` of their content at the same point of
    // their visible area (`UnitPoint::bottom()`: scrolled to the end); content shorter than the
    // view stays at its top.
    View defaultScrollAnchor(UnitPoint anchor) const&;
    View defaultScrollAnchor(UnitPoint anchor) &&;
    // Calls `action` with the old and new geometry of the scroll views inside whenever it changes
    // (the offset, the content's height or the container's), not for the geometry they start with.
    View onScrollGeometryChange(std::function<void(ScrollMetrics, ScrollMetrics)> action) const&;
    View onScrollGeometryChange(std::function<void(ScrollMetrics, ScrollMetrics)> action) &&;
    // Calls `action` with the old and new phase of the scroll views inside whenever it changes.
    View onScrollPhaseChange(std::function<void(ScrollPhase, ScrollPhase)> action) const&;
    View onScrollPhaseChange(std::function<void(ScrollPhase, ScrollPhase)> action) &&;
    View help(std::string text) const&;
    View help(std::string text) &&;
    // Calls `action` with the view's size whenever it changes: the size the front reports, else the
    // view's ideal size. Not for the size it starts at.
    View onSizeChange(std::function<void(Size)> action) const&;
    View onSizeChange(std::function<void(Size)> action) &&;
    // Ties the keyboard focus of the text fields inside to `isFocused` (Focus.h): true focuses the
    // field, the field taking or losing the focus writes it.
    View focused(Binding<bool> isFocused) const&;
    View focused(Binding<bool> isFocused) &&;
    // Presents `content` as a sheet over the window while `isPresented` is true; the person
    // dismissing it (Escape) writes false (Sheet.h).
    View sheet(Binding<bool> isPresented, std::function<View()> content) const&;
    View sheet(Binding<bool> isPresented, std::function<View()> content) &&;
    View toggleStyle(ToggleStyle style) const&;
    View toggleStyle(ToggleStyle style) &&;
    // Drags started on the view carry the item `item` gives then.
    View onDrag(std::function<PasteboardItem()> item) const&;
    View onDrag(std::function<PasteboardItem()> item) &&;
    // Takes drops whose items carry one of the types; `action` gets the items and says whether it
    // took them.
    View onDrop(std::vector<std::string> types, std::function<bool(const std::vector<PasteboardItem>&)> action) const&;
    View onDrop(std::vector<std::string> types, std::function<bool(const std::vector<PasteboardItem>&)> action) &&;
    // Names the view's coordinate space, in which gestures inside it can measure (Gestures.h).
    View coordinateSpace(std::string name) const&;
    View coordinateSpace(std::string name) &&;
    // Attaches a drag gesture (Gestures.h); a drag that starts on the view goes to the innermost
    // gesture around where it started.
    View gesture(DragGesture gesture) const&;
    View gesture(DragGesture gesture) &&;
    // A menu of the items (Menus.h) that the person opens on the view with a secondary click.
    View contextMenu(std::vector<View> items) const&;
    View contextMenu(std::vector<View> items) &&;

    // Runs the task made by `action` on the view loop when the view appears, and again (the
    // running one cancelled first) each time `key` differs from the key it last ran for; the task
    // is cancelled when the view leaves the tree (ViewEffects.cpp).
    View task(std::string key, std::function<rt::Task<void>()> action) const&;
    View task(std::string key, std::function<rt::Task<void>()> action) &&;
    // Calls `action` with the old and the new value, once the view is updated, each time `value`
    // differs from the value it had at the view's last evaluation; not for the first value.
    template <class V>
        requires std::equality_comparable<V> && std::copy_constructible<V>
    View onChange(V value, std::function<void(const V& old, const V& now)> action) const& {
        return View(*this).onChange(std::move(value), std::move(action));
    }
    template <class V>
        requires std::equality_comparable<V> && std::copy_constructible<V>
    View onChange(V value, std::function<void(const V& old, const V& now)> action) && {
        return std::move(*this).onChangeErased(
            std::make_shared<const V>(std::move(value)),
            [](const void* a, const void* b) { return *static_cast<const V*>(a) == *static_cast<const V*>(b); },
            [action = std::move(action)](const void* old, const void* now) {
                action(*static_cast<const V*>(old), *static_cast<const V*>(now));
            });
    }

    // Accessibility.
    View accessibility(AccessibilityOptions options) const&;
    View accessibility(AccessibilityOptions options) &&;
    View accessibilityLabel(std::string label) const&;
    View accessibilityLabel(std::string label) &&;
    View accessibilityHidden(bool hidden = true) const&;
    View accessibilityHidden(bool hidden = true) &&;
    // Makes this view one accessibility element that contains its children, with a label.
    View accessibilityContainer(std::string label) const&;
    View accessibilityContainer(std::string label) &&;

    // How this view comes and goes under an animation (Transition.h).
    View transition(Transition transition) const&;
    View transition(Transition transition) &&;

    // Plays `effect` on the symbols inside when they first appear and again each time `value`
    // changes (SubtreeLooks.h).
    template <class V>
    View symbolEffect(SymbolEffect effect, const V& value) const& {
        return View(*this).symbolEffect(effect, value);
    }
    template <class V>
    View symbolEffect(SymbolEffect effect, const V& value) && {
        return std::move(*this).symbolEffectKeyed(effect, std::hash<V>()(value));
    }

    // Animates the changes of this view caused by a change of `value`.
    template <class V>
    View animation(std::optional<Animation> animation, const V& value) const& {
        return View(*this).animation(animation, value);
    }
    template <class V>
    View animation(std::optional<Animation> animation, const V& value) && {
        return std::move(*this).animationKeyed(animation, std::hash<V>()(value));
    }

    // Identity among siblings.
    View id(std::string_view key) const&;
    View id(std::string_view key) &&;
    View id(std::int64_t key) const&;
    View id(std::int64_t key) &&;

    explicit View(std::shared_ptr<const ViewNode> node) : node_(std::move(node)) {}
    explicit View(std::shared_ptr<detail::ComponentHolderBase> holder);

private:
    View environmentWrite(std::shared_ptr<const EnvironmentWrite> write) &&;
    View onChangeErased(std::shared_ptr<const void> value, bool (*equal)(const void*, const void*),
                        std::function<void(const void*, const void*)> action) &&;
    View animationKeyed(std::optional<Animation> animation, std::size_t value) &&;
    View symbolEffectKeyed(SymbolEffect effect, std::size_t value) &&;
    template <class M>
    View adding(M modifier) &&;
    ViewNode& mutableNode();

    std::shared_ptr<const ViewNode> node_;
};

// The component, skipped while equal: when its value equals the one shown last at its place and
// nothing its body read (its state, observed model fields, the environment) changed since, its
// body is not run again and the view it built then is shown.
template <ComponentView C>
    requires std::equality_comparable<C>
View Equatable(C component) {
    auto holder = std::make_shared<detail::ComponentHolder<C>>(std::move(component));
    holder->skipsEqual = true;
    return View(std::shared_ptr<detail::ComponentHolderBase>(std::move(holder)));
}

}  // namespace vexo::ui
