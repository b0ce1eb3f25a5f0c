// Views as values: construction, copy-on-write modifiers and identity.

#include "UI/View.h"

#include "UI/Menus.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <array>

namespace vexo::ui {

namespace {

// The one node that default-built views share, so an empty view costs no allocation. It is created
// const and must not be written to; `mutableNode` sees to that.
const std::shared_ptr<const ViewNode>& emptyNode() {
    static const auto node = std::make_shared<const ViewNode>();
    return node;
}

// The 64-bit FNV-1a hash: each byte is mixed in by xor before the multiplication, which wraps
// modulo 2^64 as unsigned arithmetic does. Equal texts give equal hashes, which the explicit ids
// below rely on.
std::uint64_t hashText(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Read as signed, a byte from 0x80 up would be sign-extended and change the upper bits of the
    // hash as well.
    for (unsigned char ch : text) {
        hash ^= ch;
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

// The kind is used directly as an index, so the names must stand in the order of the enumerators.
// A new kind needs its name at the matching position and a larger array, because the access does
// not check the range.
std::string_view toString(NodeKind kind) {
    static constexpr std::array<std::string_view, 20> names{
        "empty",  "text",   "symbol",     "shape", "spacer",  "stack",    "button", "textField", "group",     "component",
        "native", "scrollView", "menu", "divider", "progress", "grid",   "reader", "image",  "drawing", "transform"};
    return names[static_cast<std::size_t>(kind)];
}

namespace detail {

// The name has to be a null-terminated string and not null, since its length is found by reading
// up to the terminator.
std::uint64_t hashName(const char* name) { return hashText(name); }

}  // namespace detail

View::View() : node_(emptyNode()) {}

// Wraps a component value in a node of its own. The view shares ownership of the holder, so copies
// of the view refer to the same component value.
View::View(std::shared_ptr<detail::ComponentHolderBase> holder) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::component;
    node->content = ComponentContent{std::move(holder)};
    node_ = std::move(node);
}

// A shape used directly as a view is painted in the foreground colour; no fill has to be given.
View::View(const Shape& shape) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::shape;
    node->content = ShapeContent{shape, ShapeContent::Paint::foreground};
    node_ = std::move(node);
}

NodeKind View::kind() const { return node_->kind; }

// The copy-on-write step behind the modifiers. A node held by this view alone is changed in place;
// a shared one is cloned first, so other views holding it do not see the change.
ViewNode& View::mutableNode() {
    // The empty node is ruled out by identity as well as by count, because a write to it would
    // show in the other empty views.
    if (node_.use_count() != 1 || node_ == emptyNode()) node_ = std::make_shared<ViewNode>(*node_);
    // The cast is allowed because the nodes that get here were created non-const; the one node
    // created const was replaced by a copy on the line above.
    return const_cast<ViewNode&>(*node_);
}

template <class M>
View View::adding(M modifier) && {
    // Modifiers are stored in the order of the calls, and that order carries meaning: padding
    // before a background puts the padded area in front of it, while the reverse leaves the
    // padding outside.
    auto& modifiers = mutableNode().modifiers;
    // Room for four at once spares a short chain of modifiers the repeated growth of the vector
    // from nothing.
    if (modifiers.capacity() == 0) modifiers.reserve(4);
    modifiers.emplace_back(std::move(modifier));
    // The node moves on into the returned view, so the view the call was made on must not be used
    // again before it is assigned.
    return std::move(*this);
}

// The modifiers come in pairs. This form copies the view, which raises the node's use count, so
// the rvalue form clones the node and the original stays as it was. In `v.padding(8).opacity(0.5)`
// the padding clones the node of `v`, and the opacity then writes to that clone in place because
// the temporary is its sole owner.
View View::padding(double length) const& { return View(*this).padding(length); }
View View::padding(double length) && { return std::move(*this).adding(mod::Padding{EdgeInsets::uniform(length)}); }
View View::padding(Edges edges, double length) const& { return View(*this).padding(edges, length); }
// The length applies to the edges named in `edges`.
View View::padding(Edges edges, double length) && {
    return std::move(*this).adding(mod::Padding{EdgeInsets::on(edges, length)});
}
View View::padding(EdgeInsets insets) const& { return View(*this).padding(insets); }
View View::padding(EdgeInsets insets) && { return std::move(*this).adding(mod::Padding{insets}); }
View View::frame(FrameOptions options) const& { return View(*this).frame(std::move(options)); }
View View::frame(FrameOptions options) && { return std::move(*this).adding(mod::Frame{std::move(options)}); }
View View::fixedSize(bool horizontal, bool vertical) const& { return View(*this).fixedSize(horizontal, vertical); }
View View::fixedSize(bool horizontal, bool vertical) && {
    return std::move(*this).adding(mod::FixedSize{horizontal, vertical});
}
View View::offset(double x, double y) const& { return View(*this).offset(x, y); }
View View::offset(double x, double y) && { return std::move(*this).adding(mod::Offset{x, y}); }

View View::background(View view, Alignment alignment) const& {
    return View(*this).background(std::move(view), alignment);
}
// The view passed in is stored whole in the modifier, with its own modifiers, and takes no part in
// the chain being built. Overlay and mask hold their views the same way.
View View::background(View view, Alignment alignment) && {
    return std::move(*this).adding(mod::Background{std::move(view), alignment});
}
View View::overlay(View view, Alignment alignment) const& { return View(*this).overlay(std::move(view), alignment); }
View View::overlay(View view, Alignment alignment) && {
    return std::move(*this).adding(mod::Overlay{std::move(view), alignment});
}
View View::mask(View view, Alignment alignment) const& { return View(*this).mask(std::move(view), alignment); }
View View::mask(View view, Alignment alignment) && {
    return std::move(*this).adding(mod::Mask{std::move(view), alignment});
}

View View::opacity(double value) const& { return View(*this).opacity(value); }
View View::opacity(double value) && { return std::move(*this).adding(mod::Opacity{value}); }
View View::scaleEffect(double scale, UnitPoint anchor) const& { return View(*this).scaleEffect(scale, anchor); }
// The one factor is given for both axes, so the view keeps its proportions.
View View::scaleEffect(double scale, UnitPoint anchor) && {
    return std::move(*this).adding(mod::Scale{scale, scale, anchor});
}
View View::rotationEffect(double degrees, UnitPoint anchor) const& {
    return View(*this).rotationEffect(degrees, anchor);
}
View View::rotationEffect(double degrees, UnitPoint anchor) && {
    return std::move(*this).adding(mod::Rotation{degrees, anchor});
}
View View::blur(double radius, bool opaque) const& { return View(*this).blur(radius, opaque); }
View View::blur(double radius, bool opaque) && { return std::move(*this).adding(mod::Blur{radius, opaque}); }
View View::brightness(double amount) const& { return View(*this).brightness(amount); }
View View::brightness(double amount) && { return std::move(*this).adding(mod::Brightness{amount}); }
View View::shadow(Color color, double radius, double x, double y) const& {
    return View(*this).shadow(std::move(color), radius, x, y);
}
View View::shadow(Color color, double radius, double x, double y) && {
    return std::move(*this).adding(mod::Shadow{std::move(color), radius, x, y});
}
View View::clipShape(Shape shape) const& { return View(*this).clipShape(shape); }
View View::clipShape(Shape shape) && { return std::move(*this).adding(mod::Clip{shape}); }
View View::blendMode(BlendMode mode) const& { return View(*this).blendMode(mode); }
View View::blendMode(BlendMode mode) && { return std::move(*this).adding(mod::Blend{mode}); }
View View::compositingGroup() const& { return View(*this).compositingGroup(); }
View View::compositingGroup() && { return std::move(*this).adding(mod::CompositingGroup{}); }

View View::font(Font font) const& { return View(*this).font(std::move(font)); }
View View::font(Font font) && { return std::move(*this).adding(mod::FontValue{std::move(font)}); }
View View::foreground(Color color) const& { return View(*this).foreground(std::move(color)); }
View View::foreground(Color color) && { return std::move(*this).adding(mod::Foreground{std::move(color)}); }
View View::tint(Color color) const& { return View(*this).tint(std::move(color)); }
View View::tint(Color color) && { return std::move(*this).adding(mod::Tint{std::move(color)}); }
View View::lineLimit(std::optional<int> lines) const& { return View(*this).lineLimit(lines); }
View View::lineLimit(std::optional<int> lines) && { return std::move(*this).adding(mod::LineLimit{lines}); }
View View::multilineTextAlignment(TextAlignment alignment) const& {
    return View(*this).multilineTextAlignment(alignment);
}
View View::multilineTextAlignment(TextAlignment alignment) && {
    return std::move(*this).adding(mod::TextAlign{alignment});
}
View View::disabled(bool disabled) const& { return View(*this).disabled(disabled); }
View View::disabled(bool disabled) && { return std::move(*this).adding(mod::Disabled{disabled}); }
View View::buttonStyle(ButtonStyle style) const& { return View(*this).buttonStyle(std::move(style)); }
// The style goes into the environment instead of a modifier kind of its own, so it reaches the
// buttons anywhere in the subtree, and a style set further in takes precedence.
View View::buttonStyle(ButtonStyle style) && { return std::move(*this).environment(buttonStyleKey, std::move(style)); }
// The write is shared by pointer between copies of the node. It is const for that reason: a change
// made through one view would show in the others.
View View::environmentWrite(std::shared_ptr<const EnvironmentWrite> write) && {
    return std::move(*this).adding(mod::Environment{std::move(write)});
}

View View::allowsHitTesting(bool allowed) const& { return View(*this).allowsHitTesting(allowed); }
View View::allowsHitTesting(bool allowed) && { return std::move(*this).adding(mod::HitTesting{allowed}); }
View View::contentShape(Shape shape) const& { return View(*this).contentShape(shape); }
View View::contentShape(Shape shape) && { return std::move(*this).adding(mod::ContentShape{shape}); }
View View::onHover(std::function<void(bool)> action) const& { return View(*this).onHover(std::move(action)); }
// Callbacks are stored in the modifier and not called here; the same holds for the other handlers
// in this file.
View View::onHover(std::function<void(bool)> action) && {
    return std::move(*this).adding(mod::Hover{std::move(action)});
}
View View::shownOnHover() const& { return View(*this).shownOnHover(); }
View View::shownOnHover() && { return std::move(*this).adding(mod::ShownOnHover{}); }
View View::hoverArea() const& { return View(*this).hoverArea(); }
View View::hoverArea() && { return std::move(*this).adding(mod::HoverArea{}); }
View View::textSelection(bool enabled) const& { return View(*this).textSelection(enabled); }
View View::textSelection(bool enabled) && { return std::move(*this).adding(mod::TextSelection{enabled}); }
View View::onTapGesture(std::function<void()> action, int count) const& {
    return View(*this).onTapGesture(std::move(action), count);
}
View View::onTapGesture(std::function<void()> action, int count) && {
    // Fills the plain action and leaves the one that takes a point, and its coordinate space, at
    // their defaults.
    return std::move(*this).adding(mod::Tap{std::move(action), count});
}
View View::onTapGesture(int count, std::string coordinateSpace, std::function<void(Point)> action) const& {
    return View(*this).onTapGesture(count, std::move(coordinateSpace), std::move(action));
}
View View::onTapGesture(int count, std::string coordinateSpace, std::function<void(Point)> action) && {
    // The counterpart of the overload above: the plain action stays empty, and the located one is
    // stored with the name of the space. Both forms share one modifier kind, so a reader of it has
    // to check which action is set.
    return std::move(*this).adding(mod::Tap{{}, count, std::move(action), std::move(coordinateSpace)});
}
View View::onAppear(std::function<void()> action) const& { return View(*this).onAppear(std::move(action)); }
View View::onAppear(std::function<void()> action) && {
    return std::move(*this).adding(mod::Appear{std::move(action)});
}
View View::onDisappear(std::function<void()> action) const& { return View(*this).onDisappear(std::move(action)); }
View View::onDisappear(std::function<void()> action) && {
    return std::move(*this).adding(mod::Disappear{std::move(action)});
}
View View::onExitCommand(std::function<void()> action) const& {
    return View(*this).onExitCommand(std::move(action));
}
View View::onExitCommand(std::function<void()> action) && {
    return std::move(*this).adding(mod::ExitCommand{std::move(action)});
}
View View::onSubmit(std::function<void()> action) const& { return View(*this).onSubmit(std::move(action)); }
View View::onSubmit(std::function<void()> action) && {
    return std::move(*this).adding(mod::Submit{std::move(action)});
}
View View::keyboardShortcut(KeyboardShortcut shortcut) const& {
    return View(*this).keyboardShortcut(std::move(shortcut));
}
View View::keyboardShortcut(KeyboardShortcut shortcut) && {
    return std::move(*this).adding(mod::Shortcut{std::move(shortcut)});
}
View View::help(std::string text) const& { return View(*this).help(std::move(text)); }
View View::help(std::string text) && { return std::move(*this).adding(mod::Help{std::move(text)}); }
View View::onDrag(std::function<PasteboardItem()> item) const& { return View(*this).onDrag(std::move(item)); }
// What is stored is a function that makes the item, so building the view does not yet create any
// pasteboard data.
View View::onDrag(std::function<PasteboardItem()> item) && { return std::move(*this).adding(mod::Drag{std::move(item)}); }
View View::onDrop(std::vector<std::string> types, std::function<bool(const std::vector<PasteboardItem>&)> action) const& {
    return View(*this).onDrop(std::move(types), std::move(action));
}
View View::onDrop(std::vector<std::string> types, std::function<bool(const std::vector<PasteboardItem>&)> action) && {
    return std::move(*this).adding(mod::Drop{std::move(types), std::move(action)});
}
View View::coordinateSpace(std::string name) const& { return View(*this).coordinateSpace(std::move(name)); }
View View::coordinateSpace(std::string name) && {
    return std::move(*this).adding(mod::CoordinateSpace{std::move(name)});
}
View View::gesture(DragGesture gesture) const& { return View(*this).gesture(std::move(gesture)); }
View View::gesture(DragGesture gesture) && {
    // Held by shared pointer, so cloning a node copies a pointer and not the gesture with its
    // callbacks. The accessibility options below are kept the same way.
    return std::move(*this).adding(mod::Gesture{std::make_shared<const DragGesture>(std::move(gesture))});
}
View View::contextMenu(std::vector<View> items) const& { return View(*this).contextMenu(std::move(items)); }
View View::contextMenu(std::vector<View> items) && {
    // The items are wrapped in a menu view, so a context menu is described by the same kind of
    // view as an ordinary menu.
    return std::move(*this).adding(mod::ContextMenu{Menu("", std::move(items))});
}

View View::accessibility(AccessibilityOptions options) const& {
    return View(*this).accessibility(std::move(options));
}
View View::accessibility(AccessibilityOptions options) && {
    return std::move(*this).adding(mod::Accessibility{std::make_shared<const AccessibilityOptions>(std::move(options))});
}
View View::accessibilityLabel(std::string label) const& { return View(*this).accessibilityLabel(std::move(label)); }
View View::accessibilityLabel(std::string label) && {
    // Sets just the label and leaves the other options at their defaults. It is added as a
    // modifier of its own and not merged into options given earlier in the chain.
    return std::move(*this).adding(
        mod::Accessibility{std::make_shared<const AccessibilityOptions>(AccessibilityOptions{.label = std::move(label)})});
}
View View::accessibilityHidden(bool hidden) const& { return View(*this).accessibilityHidden(hidden); }
View View::accessibilityHidden(bool hidden) && {
    return std::move(*this).adding(mod::AccessibilityHidden{hidden});
}
View View::accessibilityContainer(std::string label) const& {
    return View(*this).accessibilityContainer(std::move(label));
}
View View::accessibilityContainer(std::string label) && {
    return std::move(*this).adding(mod::AccessibilityContainer{std::move(label)});
}

View View::transition(Transition transition) const& { return View(*this).transition(transition); }
View View::transition(Transition transition) && { return std::move(*this).adding(mod::TransitionValue{transition}); }

// An absent animation is stored as such instead of being skipped, so the modifier and its value
// are present in either case.
View View::animationKeyed(std::optional<Animation> animation, std::size_t value) && {
    return std::move(*this).adding(mod::AnimationValue{animation, value});
}

View View::id(std::string_view key) const& { return View(*this).id(key); }
// The id is a field of the node and not a modifier, so its place in the chain does not matter and
// a later call replaces an earlier one.
View View::id(std::string_view key) && {
    ViewNode& node = mutableNode();
    // Text and integer keys are combined with different constants, so the text "7" and the number
    // 7, which hash alike, still get different ids. `idText` reads "7" for both.
    node.explicitID = hashText(key) ^ 0x5354524eULL;
    node.idText = std::string(key);
    return std::move(*this);
}
View View::id(std::int64_t key) const& { return View(*this).id(key); }
View View::id(std::int64_t key) && {
    ViewNode& node = mutableNode();
    std::string text = std::to_string(key);
    // The hash is taken before the text is moved into the node on the next line.
    node.explicitID = hashText(text) ^ 0x494e5447ULL;
    node.idText = std::move(text);
    return std::move(*this);
}

View View::onSizeChange(std::function<void(Size)> action) const& { return View(*this).onSizeChange(std::move(action)); }
View View::onSizeChange(std::function<void(Size)> action) && {
    return std::move(*this).adding(mod::SizeChange{std::move(action)});
}

// A sheet lies over the view as a layer while presented; its root carries the binding that
// dismissing it writes, and the exit command (Escape) dismisses it.
View View::sheet(Binding<bool> isPresented, std::function<View()> content) const& {
    return View(*this).sheet(std::move(isPresented), std::move(content));
}
View View::sheet(Binding<bool> isPresented, std::function<View()> content) && {
    // One binding serves three users: the closure reads it, while the exit command and the
    // presentation hold it for closing the sheet.
    auto binding = std::make_shared<const Binding<bool>>(std::move(isPresented));
    View presented = Lazy([binding, content = std::move(content)] {
        // A closed sheet is an empty view, and `content` is not called for it.
        if (!binding->get()) return View();
        // `adding` accepts only an rvalue. The presentation goes on last, so it follows the role,
        // the exit command and the content's own modifiers, and with no style given it keeps the
        // default one.
        return std::move(content()
                             .accessibility({.role = Role::sheet})
                             .onExitCommand([binding] { binding->set(false); }))
            .adding(mod::Presentation{binding});
    });
    // The layer is added to the view even while the sheet is closed, so opening it changes what
    // the layer evaluates to and not the modifiers of the view.
    return std::move(*this).overlay(std::move(presented));
}

}  // namespace vexo::ui
