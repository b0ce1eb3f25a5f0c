#pragma once

// The headless driver: renders a view under an environment, finds its elements by text,
// accessibility label, role or symbol, reads what a person would see (colours resolved in the
// current scheme, opacity with that of the ancestors, padding, font, frame, accessibility) and
// sends events (hover, press, tap, typing, keys). Updates caused by events are evaluated before
// the next read. Tests use it; so can a host that drives views without a browser.
//
//   auto tree = ui::render([&] { return PageFilterTabs(...); }, values);
//   tree.find(byText("All")).tap();
//   EXPECT_TRUE(tree.find(byText("All")).isSelected());
//
// Main thread.

#include "UI/Color.h"
#include "UI/Drawing.h"
#include "UI/Font.h"
#include "UI/Geometry.h"
#include "UI/HostingView.h"
#include "UI/RenderedTree.h"
#include "UI/Scrolling.h"
#include "UI/Truncation.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

struct Query {
    std::function<bool(const Element&)> matches;
    std::string description;
};
// Text elements showing exactly `text`.
Query byText(std::string text);
// Elements whose accessibility label is `label`: set explicitly, or for a button the texts of its
// label, for a text its text.
Query byLabel(std::string label);
Query byRole(Role role);
Query bySymbol(std::string name);
Query byKind(NodeKind kind);
// Elements given `id(key)`.
Query byID(std::string key);
Query operator&&(Query a, Query b);
Query operator||(Query a, Query b);

class Rendered;

// An element of a rendered view, by identity: it reads the element of the current tree each time,
// so it stays valid across updates while the element keeps its place.
class Node {
public:
    Node() = default;
    Node(std::shared_ptr<HostingView> host, std::uint64_t identity, std::string description);

    bool exists() const;
    std::uint64_t identity() const { return identity_; }
    // The element; stops the process with a message when it no longer exists.
    const Element& element() const;
    NodeKind kind() const { return element().kind(); }

    Node parent() const;
    std::vector<Node> children() const;
    Node find(const Query& query) const;
    std::vector<Node> findAll(const Query& query) const;
    // The roots of the element's background, overlay and mask views, in modifier order.
    std::vector<Node> backgrounds() const;
    std::vector<Node> overlays() const;
    std::vector<Node> masks() const;
    // The menus of the element's context-menu modifiers.
    std::vector<Node> contextMenus() const;

    // Content.
    std::string text() const;  // a text's own; for others, the texts inside joined by spaces
    std::string symbol() const;
    const ShapeContent& shape() const;
    // A drawing surface's commands as drawn at the size offered to it, its patterns repeated over
    // that size (Drawing.h).
    std::vector<DrawCommand> drawing() const;
    // A transformed layer's scale and offset.
    const TransformContent& transform() const;
    const ImageContent& image() const;
    std::string fieldText() const;

    // Looks, resolved in the element's environment.
    Font font() const;
    // Text and symbols: the foreground colour. Shapes: the fill or stroke colour.
    RGBA color() const;
    EnvironmentValues environment() const;
    // The product of the element's own opacity modifiers.
    double opacity() const;
    // The opacity the element is drawn with: its own and that of every ancestor layer around it.
    double effectiveOpacity() const;
    // Whether the element, or a view around it, is shown only while its hover area is hovered.
    bool isShownOnHover() const;
    // Whether the element, or a view around it, is a hover area.
    bool isInHoverArea() const;
    // Whether the person may select the element's text: the nearest `textSelection` around it.
    bool isTextSelectable() const;
    // The sum of the element's padding modifiers.
    EdgeInsets padding() const;
    // The element's frame modifiers, innermost first.
    std::vector<FrameOptions> frames() const;
    Point offset() const;
    // The element's scale modifiers (x, y and anchor), innermost first.
    std::vector<mod::Scale> scales() const;
    // The sum of the element's rotation modifiers, in degrees clockwise.
    double rotation() const;
    std::vector<mod::Shadow> shadows() const;
    // The sums of the element's blur radii and brightness changes.
    double blur() const;
    double brightness() const;
    std::optional<std::size_t> lineLimit() const;
    TruncationMode truncationMode() const;
    // A text as a person reads it in lines `width` points wide: whole without a line limit, else cut
    // by the truncation mode to what the lines hold (characters counted as the layout counts them).
    std::string displayedText(double width) const;
    Size idealSize() const;
    // Of the scroll view that is the element or holds it: the content offset, the content's size
    // and the viewport's (zero outside scroll views).
    Point scrollOffset() const;
    Size contentSize() const;
    Size viewportSize() const;
    bool isEnabled() const;
    bool isHittable() const;
    bool isPressed() const;
    std::vector<mod::AnimationValue> animations() const;
    // How the element comes and goes (`View::transition`), when set.
    std::optional<Transition> transition() const;
    std::optional<KeyboardShortcut> keyboardShortcut() const;

    // Accessibility: the element's own settings, else those of the accessibility element around
    // it (a button, or a view given accessibility options).
    std::optional<std::string> help() const;
    std::optional<std::string> accessibilityLabel() const;
    // The value assistive technologies read (a stepper's number, a slider's).
    std::optional<std::string> accessibilityValue() const;
    Role role() const;
    bool isSelected() const;
    bool isHeader() const;
    // Of toggles and check-marked menu items: whether on; nothing for other elements.
    std::optional<bool> isChecked() const;
    bool isAccessibilityHidden() const;

    // Events. Each returns whether something took it.
    // The pointer moves over the element (or, with `margin`, over the area its modifier
    // `margin` adds and not inside it).
    void hover(bool inside = true) const;
    void hoverMargin(std::size_t modifierIndex) const;
    bool tap(int count = 1) const;
    // A tap at the location, in the coordinate space of the tap gesture that takes it.
    bool tap(Point location, int count = 1) const;
    bool press() const;
    bool release(bool inside = true) const;
    bool type(const std::string& text) const;
    // The field's whole text becomes `text`, as a front that edits it in place reports it.
    bool setText(const std::string& text) const;
    bool submit() const;
    // What a drag from the element carries; drops the items on the element.
    std::optional<PasteboardItem> drag() const;
    bool drop(const std::vector<PasteboardItem>& items) const;
    // A pointer drag from the first location through the others, released at the last, with the
    // modifier keys held throughout; locations in the coordinate space of the drag gesture around
    // the element. Whether the gesture began (moved its minimum distance).
    bool drag(const std::vector<Point>& path, EventModifiers modifiers = EventModifiers::none) const;
    // The person scrolls the scroll view that is the element or holds it to the offset.
    bool scroll(Point offset) const;
    // The scroll view that is the element or holds it enters the phase (a finger down, a flick).
    bool scrollPhase(ScrollPhase phase) const;
    // The text field takes the keyboard focus; whether it has it.
    bool focus() const;
    bool isFocused() const;
    // The front reports the size it drew the element at.
    void reportSize(Size size) const;
    // The person dismisses the sheet that holds the element.
    bool dismiss() const;
    // The person clicks the link to `url` in the styled text.
    bool openLink(const std::string& url) const;

    // The modifier index of the first modifier of type M, for hoverMargin.
    template <class M>
    std::optional<std::size_t> modifierIndex() const {
        const Element& e = element();
        for (std::size_t i = 0; i < e.modifierCount(); ++i)
            if (std::holds_alternative<M>(e.modifier(i))) return i;
        return std::nullopt;
    }

private:
    std::shared_ptr<HostingView> host_;
    std::uint64_t identity_ = 0;
    std::string description_;
};

class Rendered {
public:
    explicit Rendered(std::shared_ptr<HostingView> host);

    HostingView& host() const { return *host_; }
    const RenderedTree& tree() const { return host_->tree(); }
    Node root() const;
    // The first element that matches, parents before children; a node that does not exist when
    // none does.
    Node find(const Query& query) const;
    std::vector<Node> findAll(const Query& query) const;
    bool key(const KeyPress& press) const;
    void unhover() const;
    // The current tree as HTML, colours resolved for the environment's scheme.
    std::string html() const;

private:
    std::shared_ptr<HostingView> host_;
};

// Renders under `values` (the default environment: light, standard contrast), in a hosting view of
// `size` (zero: unbounded).
Rendered render(View view, EnvironmentValues values = {}, Size size = {});
// Renders what `build` returns; `build` runs as a body, so it may read env().
Rendered render(std::function<View()> build, EnvironmentValues values = {}, Size size = {});

}  // namespace vexo::ui
