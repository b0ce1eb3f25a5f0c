// The headless driver: queries over rendered trees, resolved looks and events.

#include "UI/Driver.h"

#include "UI/Html.h"
#include "UI/Layout.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexo::ui {

namespace {

// Walks depth first in child order and puts a space between pieces, so the texts "Save" and "As"
// read "Save As"; the check of out keeps a space from leading. Layers are not entered, so the text
// of a background, overlay or context menu is left out.
void collectText(const Element& element, std::string& out) {
    if (element.kind() == NodeKind::text) {
        if (!out.empty()) out += ' ';
        out += std::get<TextContent>(element.node().content).text;
    }
    for (const Element* child : element.children()) collectText(*child, out);
}

std::string textOf(const Element& element) {
    std::string out;
    collectText(element, out);
    return out;
}

// The outermost accessibility options of the element's own modifiers.
std::optional<AccessibilityOptions> ownAccessibility(const Element& element) {
    std::optional<AccessibilityOptions> merged;
    // The loop runs from the inner modifier to the outer, so a field given twice keeps the outer
    // value and a field the outer one leaves unset keeps the inner: an inner hint and label "A"
    // under an outer label "B" give "B" with that hint.
    for (auto* options : element.modifiersOf<mod::Accessibility>()) {
        if (!merged) merged = AccessibilityOptions{};
        const auto& given = *options->options;
        if (given.label) merged->label = given.label;
        if (given.role) merged->role = given.role;
        if (given.value) merged->value = given.value;
        if (given.hint) merged->hint = given.hint;
        if (given.checked) merged->checked = given.checked;
        // The two flags add up instead: once one modifier sets them, a modifier further out that
        // leaves them false does not clear them.
        merged->selected = merged->selected || given.selected;
        merged->header = merged->header || given.header;
    }
    return merged;
}

std::optional<std::string> ownContainerLabel(const Element& element) {
    auto containers = element.modifiersOf<mod::AccessibilityContainer>();
    if (containers.empty()) return std::nullopt;
    // With several containers on one element the last, outermost one names it.
    return containers.back()->label;
}

// Decides where the climb of accessibilityElement stops. An accessibility modifier with no field
// set counts too, since the test is whether options exist and not what they hold.
bool isAccessibilityElement(const Element& element) {
    return element.kind() == NodeKind::button || element.kind() == NodeKind::textField ||
           element.kind() == NodeKind::menu ||
           ownAccessibility(element).has_value() || ownContainerLabel(element).has_value();
}

// Climbs from the element itself to the nearest one that stands for it in accessibility, so a
// symbol in a button is answered for by the button. With none up to the root the element stands
// for itself, which keeps the returned reference valid.
const Element& accessibilityElement(const Element& element) {
    for (const Element* current = &element; current; current = current->parent())
        if (isAccessibilityElement(*current)) return *current;
    return element;
}

// A button is a menu's item when a menu holds it (no other button between them).
bool inMenu(const Element& element) {
    for (const Element* up = element.parent(); up; up = up->parent()) {
        if (up->kind() == NodeKind::menu) return true;
        if (up->kind() == NodeKind::button) return false;
    }
    return false;
}

// The role that follows from the kind and place of an element whose modifiers name none. Kinds
// without a case here become a group once a container label names them and have no role otherwise.
Role implicitRole(const Element& element) {
    switch (element.kind()) {
    case NodeKind::button: return inMenu(element) ? Role::menuItem : Role::button;
    case NodeKind::scrollView: return Role::scrollArea;
    case NodeKind::menu: return Role::menu;
    case NodeKind::divider: return Role::separator;
    case NodeKind::text: return Role::staticText;
    case NodeKind::symbol:
    case NodeKind::image: return Role::image;
    case NodeKind::textField: return Role::textField;
    case NodeKind::progress: return Role::progressIndicator;
    default: return ownContainerLabel(element) ? Role::group : Role::none;
    }
}

Role ownRole(const Element& element) {
    if (auto options = ownAccessibility(element); options && options->role) return *options->role;
    return implicitRole(element);
}

// The first source that has a label wins: the accessibility options, a container's label, then a
// button's joined texts or a menu's title. Other kinds have none, a text included;
// accessibilityLabel() adds that case.
std::optional<std::string> ownLabel(const Element& element) {
    if (auto options = ownAccessibility(element); options && options->label) return options->label;
    if (auto container = ownContainerLabel(element)) return container;
    if (element.kind() == NodeKind::button) return textOf(element);
    if (element.kind() == NodeKind::menu) return std::get<MenuContent>(element.node().content).title;
    return std::nullopt;
}

// Visits the modifiers that apply around the element, its own first, then those of the
// ancestors that lie outside it.
template <class Visit>
void visitAround(const Element& element, Visit&& visit) {
    std::size_t from = 0;
    for (const Element* current = &element; current; current = current->parent()) {
        for (std::size_t i = from; i < current->modifierCount(); ++i) visit(*current, current->modifier(i));
        // A layer hangs on one modifier of its parent, so the modifiers up to and including that
        // one do not lie around it: for a background held by modifier 2 the visit goes on at
        // modifier 3. A plain child has no such index and gets all of its parent's.
        from = current->parentModifierIndex() ? *current->parentModifierIndex() + 1 : 0;
    }
}

// Collects matches in preorder: the element, then its children, then its layers. With first set,
// the check at the top ends each later call once one is found, so the earliest match in that order
// is the result, and a match among the children wins over one in a layer of the same element.
void findIn(const Element& element, const Query& query, std::vector<const Element*>& found, bool first) {
    if (first && !found.empty()) return;
    if (query.matches(element)) found.push_back(&element);
    for (const Element* child : element.children()) findIn(*child, query, found, first);
    for (const auto& layer : element.layers()) findIn(*layer.root, query, found, first);
}

}  // namespace

// Compares one text element's whole string, so a part of it or texts joined across elements do not
// match.
Query byText(std::string text) {
    std::string description = "text \"" + text + "\"";
    return {[text = std::move(text)](const Element& element) {
                return element.kind() == NodeKind::text && std::get<TextContent>(element.node().content).text == text;
            },
            std::move(description)};
}

Query byLabel(std::string label) {
    std::string description = "label \"" + label + "\"";
    // A container's label names it too, beside a label of its own (a palette that is also a sheet).
    return {[label = std::move(label)](const Element& element) {
                // A missing label equals no string, so byLabel("") does not match elements without
                // one.
                return ownLabel(element) == label || ownContainerLabel(element) == label;
            },
            std::move(description)};
}

// Asks ownRole, so a role set by a modifier hides the one of the kind: a button given Role::image
// is found as an image and not as a button.
Query byRole(Role role) {
    return {[role](const Element& element) { return ownRole(element) == role; }, "role " + std::string(toString(role))};
}

Query bySymbol(std::string name) {
    std::string description = "symbol \"" + name + "\"";
    return {[name = std::move(name)](const Element& element) {
                return element.kind() == NodeKind::symbol && std::get<SymbolContent>(element.node().content).name == name;
            },
            std::move(description)};
}

Query byKind(NodeKind kind) {
    return {[kind](const Element& element) { return element.kind() == kind; }, "kind " + std::string(toString(kind))};
}

Query byID(std::string key) {
    std::string description = "id \"" + key + "\"";
    return {[key = std::move(key)](const Element& element) { return element.hasID(key); }, std::move(description)};
}

Query operator&&(Query a, Query b) {
    std::string description = a.description + " and " + b.description;
    return {[a = std::move(a.matches), b = std::move(b.matches)](const Element& element) {
                return a(element) && b(element);
            },
            std::move(description)};
}

Query operator||(Query a, Query b) {
    std::string description = a.description + " or " + b.description;
    return {[a = std::move(a.matches), b = std::move(b.matches)](const Element& element) {
                return a(element) || b(element);
            },
            std::move(description)};
}

Node::Node(std::shared_ptr<HostingView> host, std::uint64_t identity, std::string description)
    : host_(std::move(host)), identity_(identity), description_(std::move(description)) {}

bool Node::exists() const { return host_ && host_->tree().find(identity_) != nullptr; }

// Finds the element by its identity in the host's present tree at each call, so a node holds no
// pointer that could go stale. A missing element ends the process with the description on stderr;
// a caller unsure of it asks exists() first. The reference belongs to the tree.
const Element& Node::element() const {
    const Element* found = host_ ? host_->tree().find(identity_) : nullptr;
    if (!found) {
        std::fprintf(stderr, "vexo ui: no element for %s\n", description_.c_str());
        std::abort();
    }
    return *found;
}

Node Node::parent() const {
    const Element* up = element().parent();
    // Identity 0 stands for no element. The node is still made, with its description, so the
    // failure shows up at its first use and names what was sought.
    return up ? Node(host_, up->identity(), "parent of " + description_) : Node(host_, 0, "parent of " + description_);
}

std::vector<Node> Node::children() const {
    std::vector<Node> nodes;
    for (const Element* child : element().children()) nodes.emplace_back(host_, child->identity(), "child of " + description_);
    return nodes;
}

// The search starts at the node's own element, so a node that matches finds itself.
Node Node::find(const Query& query) const {
    std::vector<const Element*> found;
    findIn(element(), query, found, true);
    return found.empty() ? Node(host_, 0, query.description) : Node(host_, found.front()->identity(), query.description);
}

std::vector<Node> Node::findAll(const Query& query) const {
    std::vector<const Element*> found;
    findIn(element(), query, found, false);
    std::vector<Node> nodes;
    for (const Element* element : found) nodes.emplace_back(host_, element->identity(), query.description);
    return nodes;
}

namespace {
// Lists the layers whose modifier is of kind M. Each layer points at the modifier that holds it,
// which is how one list of layers can be told apart into backgrounds, overlays, masks and menus.
template <class M>
std::vector<Node> layersOf(const std::shared_ptr<HostingView>& host, const Element& element, const std::string& what) {
    std::vector<Node> nodes;
    for (const auto& layer : element.layers())
        if (std::holds_alternative<M>(*layer.modifier)) nodes.emplace_back(host, layer.root->identity(), what);
    return nodes;
}
}  // namespace

std::vector<Node> Node::backgrounds() const {
    return layersOf<mod::Background>(host_, element(), "background of " + description_);
}
std::vector<Node> Node::overlays() const { return layersOf<mod::Overlay>(host_, element(), "overlay of " + description_); }
std::vector<Node> Node::masks() const { return layersOf<mod::Mask>(host_, element(), "mask of " + description_); }
std::vector<Node> Node::contextMenus() const {
    return layersOf<mod::ContextMenu>(host_, element(), "context menu of " + description_);
}

std::string Node::text() const { return textOf(element()); }

// A node of another kind gives an empty string, while shape(), transform() and image() throw
// std::bad_variant_access there.
std::string Node::symbol() const {
    const Element& e = element();
    return e.kind() == NodeKind::symbol ? std::get<SymbolContent>(e.node().content).name : std::string();
}

const ShapeContent& Node::shape() const { return std::get<ShapeContent>(element().node().content); }

std::vector<DrawCommand> Node::drawing() const {
    const Element& e = element();
    const auto& list = std::get<DrawingContent>(e.node().content).list;
    return list ? list->expanded(e.offeredSize()) : std::vector<DrawCommand>();
}

const TransformContent& Node::transform() const { return std::get<TransformContent>(element().node().content); }

const ImageContent& Node::image() const { return std::get<ImageContent>(element().node().content); }

std::string Node::fieldText() const { return element().fieldText(); }

Font Node::font() const { return element().environment().effectiveFont(); }

EnvironmentValues Node::environment() const { return element().environment(); }

RGBA Node::color() const {
    const Element& e = element();
    EnvironmentValues values = e.environment();
    Color foreground = values.foregroundColor.value_or(Color::system(SystemColor::label));
    if (e.kind() == NodeKind::shape) {
        const auto& shape = std::get<ShapeContent>(e.node().content);
        // A shape painted with a colour of its own resolves it with the foreground at hand. All
        // else, a shape painted with the foreground included, shows the foreground itself, which
        // is the system label colour when none is set.
        if (shape.paint != ShapeContent::Paint::foreground) return shape.color.resolve(values.colorTraits(), &foreground);
    }
    return foreground.resolve(values.colorTraits());
}

// The element's own modifiers alone, multiplied: two of 0.5 give 0.25. effectiveOpacity() goes on
// through the modifiers around it, so a parent at 0.5 makes that 0.125.
double Node::opacity() const {
    double value = 1;
    for (auto* opacity : element().modifiersOf<mod::Opacity>()) value *= opacity->value;
    return value;
}

double Node::effectiveOpacity() const {
    double value = 1;
    visitAround(element(), [&value](const Element&, const Modifier& modifier) {
        if (auto* opacity = std::get_if<mod::Opacity>(&modifier)) value *= opacity->value;
    });
    return value;
}

bool Node::isShownOnHover() const {
    bool shown = false;
    visitAround(element(), [&shown](const Element&, const Modifier& modifier) {
        shown = shown || std::holds_alternative<mod::ShownOnHover>(modifier);
    });
    return shown;
}

bool Node::isInHoverArea() const {
    bool area = false;
    visitAround(element(), [&area](const Element&, const Modifier& modifier) {
        area = area || std::holds_alternative<mod::HoverArea>(modifier);
    });
    return area;
}

bool Node::isTextSelectable() const {
    std::optional<bool> selectable;
    visitAround(element(), [&selectable](const Element&, const Modifier& modifier) {
        // The visit runs outward, so the first setting met is the nearest and later ones are
        // passed over: text that turns selection off inside a view that turns it on is not
        // selectable.
        if (auto* selection = std::get_if<mod::TextSelection>(&modifier); selection && !selectable)
            selectable = selection->enabled;
    });
    return selectable.value_or(false);
}

// Adds up the element's own padding modifiers, so 4 within 8 reads 12; padding on a parent is not
// counted.
EdgeInsets Node::padding() const {
    EdgeInsets total;
    for (auto* padding : element().modifiersOf<mod::Padding>()) total = total + padding->insets;
    return total;
}

std::vector<FrameOptions> Node::frames() const {
    std::vector<FrameOptions> frames;
    for (auto* frame : element().modifiersOf<mod::Frame>()) frames.push_back(frame->options());
    return frames;
}

Point Node::offset() const {
    Point total;
    for (auto* offset : element().modifiersOf<mod::Offset>()) {
        total.x += offset->x;
        total.y += offset->y;
    }
    return total;
}

double Node::blur() const {
    double radius = 0;
    for (auto* blur : element().modifiersOf<mod::Blur>()) radius += blur->radius;
    return radius;
}

double Node::brightness() const {
    double amount = 0;
    for (auto* brightness : element().modifiersOf<mod::Brightness>()) amount += brightness->amount;
    return amount;
}

double Node::rotation() const {
    double degrees = 0;
    for (auto* turn : element().modifiersOf<mod::Rotation>()) degrees += turn->degrees;
    return degrees;
}

std::vector<mod::Scale> Node::scales() const {
    std::vector<mod::Scale> scales;
    for (auto* scale : element().modifiersOf<mod::Scale>()) scales.push_back(*scale);
    return scales;
}

std::vector<mod::Shadow> Node::shadows() const {
    std::vector<mod::Shadow> shadows;
    for (auto* shadow : element().modifiersOf<mod::Shadow>()) shadows.push_back(*shadow);
    return shadows;
}

std::optional<std::size_t> Node::lineLimit() const {
    auto lines = element().environment().lineLimit;
    if (!lines) return std::nullopt;
    return static_cast<std::size_t>(*lines);
}

Size Node::idealSize() const { return ui::idealSize(element()); }

TruncationMode Node::truncationMode() const { return element().environment()[truncationModeKey]; }

std::string Node::displayedText(double width) const {
    const Element& e = element();
    if (e.kind() != NodeKind::text) return this->text();
    const std::string& text = std::get<TextContent>(e.node().content).text;
    EnvironmentValues values = e.environment();
    // Without a line limit nothing is cut, whatever the width.
    if (!values.lineLimit) return text;
    // An estimate by character cells: 100 wide with characters 7 wide gives floor(14.3) = 14 a
    // line, and a limit of 2 lines keeps 28. A negative width or limit counts as 0.
    double perLine = std::floor(std::max(0.0, width) / characterWidth(values.effectiveFont()));
    auto capacity = static_cast<std::size_t>(perLine) * static_cast<std::size_t>(std::max(0, *values.lineLimit));
    return truncated(text, values[truncationModeKey], capacity);
}

namespace {
// Starts at the element itself, so a scroll view answers for itself and its content for the
// nearest one around it. Null with none, which the callers turn into zero points and sizes.
const Element* scrollViewAround(const Element& element) {
    const Element* current = &element;
    while (current && current->kind() != NodeKind::scrollView) current = current->parent();
    return current;
}
}  // namespace

Point Node::scrollOffset() const {
    const Element* scroll = scrollViewAround(element());
    return scroll ? scroll->scrollOffset() : Point{};
}

Size Node::contentSize() const {
    const Element* scroll = scrollViewAround(element());
    return scroll ? scroll->contentSize() : Size{};
}

Size Node::viewportSize() const {
    const Element* scroll = scrollViewAround(element());
    return scroll ? scroll->viewportSize() : Size{};
}

// Plays a whole gesture: begins at the first point, moves through the others and ends at the last,
// so {a, b, c} sends began a, moved b, moved c, ended c. A lone point ends where it began. An
// empty path or a refused start gives false, and nothing more is sent.
bool Node::drag(const std::vector<Point>& path, EventModifiers modifiers) const {
    if (path.empty() || !host_->dragBegan(identity_, path.front())) return false;
    for (std::size_t i = 1; i < path.size(); ++i) host_->dragMoved(path[i], modifiers);
    return host_->dragEnded(path.back(), modifiers);
}

bool Node::scroll(Point offset) const { return host_->scroll(identity_, offset); }
bool Node::scrollPhase(ScrollPhase phase) const { return host_->setScrollPhase(identity_, phase); }

bool Node::isEnabled() const { return element().environment().isEnabled; }

bool Node::isHittable() const {
    bool hittable = true;
    visitAround(element(), [&hittable](const Element&, const Modifier& modifier) {
        // One refusal around the element is enough; a modifier nearer to it that allows hits does
        // not undo it, unlike text selection, where the nearest decides.
        if (auto* hits = std::get_if<mod::HitTesting>(&modifier); hits && !hits->allowed) hittable = false;
    });
    return hittable;
}

// The nearest button decides, the element itself included; a pressed button further out is not
// asked.
bool Node::isPressed() const {
    for (const Element* current = &element(); current; current = current->parent())
        if (current->kind() == NodeKind::button) return current->isPressed();
    return false;
}

std::optional<Transition> Node::transition() const {
    std::vector<const mod::TransitionValue*> values = element().modifiersOf<mod::TransitionValue>();
    if (values.empty()) return std::nullopt;
    return values.back()->transition;
}

std::vector<mod::AnimationValue> Node::animations() const {
    std::vector<mod::AnimationValue> animations;
    for (auto* animation : element().modifiersOf<mod::AnimationValue>()) animations.push_back(*animation);
    return animations;
}

std::optional<KeyboardShortcut> Node::keyboardShortcut() const {
    auto shortcuts = element().modifiersOf<mod::Shortcut>();
    if (shortcuts.empty()) return std::nullopt;
    return shortcuts.back()->shortcut;
}

std::optional<std::string> Node::help() const {
    std::optional<std::string> text;
    visitAround(element(), [&text](const Element&, const Modifier& modifier) {
        // The nearest help text wins, so an element without one gives its ancestor's.
        if (auto* help = std::get_if<mod::Help>(&modifier); help && !text) text = help->text;
    });
    return text;
}

// Tries the element's own label, then a text's own string, then the label of the element that
// stands for it. So a text in a button reads its own words, while a symbol in a button labelled
// "Close" reads "Close".
std::optional<std::string> Node::accessibilityLabel() const {
    const Element& e = element();
    if (auto label = ownLabel(e)) return label;
    if (e.kind() == NodeKind::text) return std::get<TextContent>(e.node().content).text;
    return ownLabel(accessibilityElement(e));
}

std::optional<std::string> Node::accessibilityValue() const {
    // The value, like the selected, checked and header states, is read from the accessibility
    // element around the node, so a text inside a selected button reports selected. role() stays
    // with the element itself.
    auto options = ownAccessibility(accessibilityElement(element()));
    return options ? options->value : std::nullopt;
}

Role Node::role() const { return ownRole(element()); }

bool Node::isSelected() const {
    auto options = ownAccessibility(accessibilityElement(element()));
    return options && options->selected;
}

std::optional<bool> Node::isChecked() const {
    auto options = ownAccessibility(accessibilityElement(element()));
    return options ? options->checked : std::nullopt;
}

bool Node::isHeader() const {
    auto options = ownAccessibility(accessibilityElement(element()));
    return options && options->header;
}

// A modifier that hides, anywhere around the element, hides it; an inner one with hidden false
// does not bring it back.
bool Node::isAccessibilityHidden() const {
    bool hidden = false;
    visitAround(element(), [&hidden](const Element&, const Modifier& modifier) {
        if (auto* flag = std::get_if<mod::AccessibilityHidden>(&modifier); flag && flag->hidden) hidden = true;
    });
    return hidden;
}

// Number 0 means the element itself; hoverMargin() counts the modifiers from 1, so modifier 0 is
// passed as 1. Leaving clears the pointer for the whole host and not for this node alone.
void Node::hover(bool inside) const {
    if (inside) host_->setPointer(identity_, 0);
    else host_->setPointer(std::nullopt);
}

void Node::hoverMargin(std::size_t modifierIndex) const { host_->setPointer(identity_, modifierIndex + 1); }

bool Node::tap(int count) const { return host_->tap(identity_, count); }

bool Node::tap(Point location, int count) const { return host_->tap(identity_, count, location); }

bool Node::press() const { return host_->pressDown(identity_); }

bool Node::release(bool inside) const { return host_->pressUp(identity_, inside); }

bool Node::type(const std::string& text) const { return host_->type(identity_, text); }

bool Node::setText(const std::string& text) const { return host_->setText(identity_, text); }

bool Node::submit() const { return host_->submit(identity_); }

bool Node::focus() const { return host_->focus(identity_); }

bool Node::isFocused() const { return host_->focusedField() == identity_; }

void Node::reportSize(Size size) const { host_->reportSize(identity_, size); }

bool Node::dismiss() const { return host_->dismissSheet(identity_); }

bool Node::openLink(const std::string& url) const { return host_->openLink(identity_, url); }

std::optional<PasteboardItem> Node::drag() const { return host_->dragItem(identity_); }

bool Node::drop(const std::vector<PasteboardItem>& items) const { return host_->drop(identity_, items); }

Rendered::Rendered(std::shared_ptr<HostingView> host) : host_(std::move(host)) {}

// An empty tree gives identity 0, as a failed search does.
Node Rendered::root() const {
    const Element* root = tree().root();
    return Node(host_, root ? root->identity() : 0, "root");
}

// Starts from the tree's root and finds nothing in an empty tree, where Node::find on a missing
// root would abort through element().
Node Rendered::find(const Query& query) const {
    std::vector<const Element*> found;
    if (const Element* root = tree().root()) findIn(*root, query, found, true);
    return found.empty() ? Node(host_, 0, query.description) : Node(host_, found.front()->identity(), query.description);
}

std::vector<Node> Rendered::findAll(const Query& query) const {
    std::vector<const Element*> found;
    if (const Element* root = tree().root()) findIn(*root, query, found, false);
    std::vector<Node> nodes;
    for (const Element* element : found) nodes.emplace_back(host_, element->identity(), query.description);
    return nodes;
}

bool Rendered::key(const KeyPress& press) const { return host_->key(press); }

void Rendered::unhover() const { host_->setPointer(std::nullopt); }

std::string Rendered::html() const {
    const RenderedTree& current = tree();
    ColorTraits traits = current.root() ? current.root()->outerEnvironment().colorTraits() : ColorTraits{};
    return ui::html(current, traits);
}

Rendered render(View view, EnvironmentValues values, Size size) {
    auto host = std::make_shared<HostingView>(std::move(view));
    host->setBaseEnvironment(std::move(values));
    // A size with neither side above 0 sets no frame here; one positive side is enough to set it,
    // with the other passed on as given.
    if (size.width > 0 || size.height > 0) host->setFrame({{0, 0}, size});
    host->tree();
    return Rendered(std::move(host));
}

Rendered render(std::function<View()> build, EnvironmentValues values, Size size) {
    return render(Lazy(std::move(build)), std::move(values), size);
}

}  // namespace vexo::ui
