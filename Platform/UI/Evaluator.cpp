// Evaluation of views into rendered trees.

#include "Evaluator.h"

#include "Identity.h"
#include "UI/ButtonStyle.h"
#include "UI/Layout.h"
#include "UI/Scrolling.h"

namespace vexo::ui {

namespace {

// Turns views into a tree of elements. evaluate sets tree_ and starts visit at the root; visit
// makes an element for a node, then visits its layers and last its content, children included. A
// component gets no element: its body is visited in its place, with the component's node handed on
// as a wrapper whose modifiers count as the element's own. State is found in store_ by identities
// mixed on the way down, and elements hold plain pointers into views and environments that the
// tree keeps alive.
bool anyWrites(const ViewNode& node, const std::vector<const ViewNode*>& wrappers) {
    for (const auto& modifier : node.modifiers)
        if (writesEnvironment(modifier)) return true;
    for (const ViewNode* wrapper : wrappers)
        for (const auto& modifier : wrapper->modifiers)
            if (writesEnvironment(modifier)) return true;
    return false;
}

// visitContent dereferences the content environment for scroll views, buttons and native views,
// and hands it to the children of stacks, groups and menus. A kind that comes to need it there
// must be listed here too, as visit may leave it null for others.
bool needsContentEnvironment(NodeKind kind) {
    return kind == NodeKind::stack || kind == NodeKind::group || kind == NodeKind::button ||
           kind == NodeKind::native || kind == NodeKind::textField || kind == NodeKind::scrollView ||
           kind == NodeKind::menu;
}

}  // namespace

// The tree owns the values and elements hold the bare pointer; each set has its own allocation, so
// growth of the list does not move it.
const EnvironmentValues* Evaluator::keep(EnvironmentValues values) {
    tree_->environments_.push_back(std::make_shared<const EnvironmentValues>(std::move(values)));
    return tree_->environments_.back().get();
}

// Outermost applied first.
const EnvironmentValues* Evaluator::inside(const ViewNode& node, const std::vector<const ViewNode*>& wrappers,
                                           const EnvironmentValues* outer) {
    if (!anyWrites(node, wrappers)) return outer;
    EnvironmentValues values = *outer;
    // Both lists run from innermost to outermost, hence the reversed walks: the innermost write
    // lands last and wins. With modifiers [a, b] setting the same value, b is applied first and
    // a's stays.
    for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper)
        for (auto it = (*wrapper)->modifiers.rbegin(); it != (*wrapper)->modifiers.rend(); ++it)
            if (writesEnvironment(*it)) applyToEnvironment(*it, values);
    for (auto it = node.modifiers.rbegin(); it != node.modifiers.rend(); ++it)
        if (writesEnvironment(*it)) applyToEnvironment(*it, values);
    return keep(std::move(values));
}

RenderedTree Evaluator::evaluate(const View& root, std::shared_ptr<const EnvironmentValues> environment,
                                  const RenderedTree* previous) {
    RenderedTree tree;
    if (previous) tree.reserveLike(*previous);
    tree_ = &tree;
    tree.keepAlive_.push_back(root);
    tree.environments_.push_back(environment);
    tree.root_ = visit(root, nullptr, std::nullopt, 1, environment.get(), {});
    tree_ = nullptr;
    return tree;
}

Element* Evaluator::visit(const View& view, Element* parent, std::optional<std::size_t> parentIndex,
                          std::uint64_t identity, const EnvironmentValues* environment,
                          const std::vector<const ViewNode*>& wrappers) {
    const ViewNode& node = view.node();
    if (node.kind == NodeKind::empty) return nullptr;
    if (node.kind == NodeKind::component)
        return visitComponent(view, parent, parentIndex, identity, environment, wrappers);

    Element& element = tree_->makeElement();
    element.node_ = &node;
    element.wrappers_ = wrappers;
    element.identity_ = identity;
    element.parent_ = parent;
    element.parentModifierIndex_ = parentIndex;
    element.outerEnvironment_ = environment;
    // Each modifier kind sets the bit of its index in the variant, which leaves room for 64 kinds.
    auto note = [&element](const std::vector<Modifier>& modifiers) {
        element.modifierCount_ += modifiers.size();
        for (const auto& modifier : modifiers) element.modifierKinds_ |= std::uint64_t{1} << modifier.index();
    };
    note(node.modifiers);
    for (const ViewNode* wrapper : wrappers) note(wrapper->modifiers);
    tree_->modifierKinds_ |= element.modifierKinds_;

    constexpr std::uint64_t layerKinds = (std::uint64_t{1} << Element::modifierKind<mod::Background>()) |
                                         (std::uint64_t{1} << Element::modifierKind<mod::Overlay>()) |
                                         (std::uint64_t{1} << Element::modifierKind<mod::Mask>()) |
                                         (std::uint64_t{1} << Element::modifierKind<mod::ContextMenu>());
    bool hasLayers = element.modifierKinds_ & layerKinds;

    const EnvironmentValues* content = nullptr;
    // When nothing writes, inside hands back the outer pointer without a copy, so it runs for
    // every kind. Otherwise a kind with no use for the environment here, such as a text without
    // layers, keeps null and is spared the copy.
    if (needsContentEnvironment(node.kind) || hasLayers || !anyWrites(node, wrappers))
        content = inside(node, wrappers, environment);
    element.contentEnvironment_ = content;

    if (hasLayers) {
        auto& layers = scratch(layerLists_);
        // The nested visits ask scratch for lists too while this one is still being filled, so
        // depth_ is raised around them and has to be lowered again after.
        ++depth_;
        for (std::size_t i = 0, n = element.modifierCount(); i < n; ++i) {
            const Modifier& modifier = element.modifier(i);
            const View* layerView = modifierView(modifier);
            if (!layerView) continue;
            bool writesOutside = false;
            // Modifiers after i lie outside the layer and reach it; those before i do not. With
            // writes at 0 and 2 and the layer at 1, the one at 2 alone calls for a new
            // environment.
            for (std::size_t j = i + 1; j < n && !writesOutside; ++j) writesOutside = writesEnvironment(element.modifier(j));
            const EnvironmentValues* layerEnvironment = writesOutside ? keep(element.environmentAt(i)) : environment;
            Element* root = visit(*layerView, &element, i, detail::mixIdentity(identity, detail::layerPart + i),
                                  layerEnvironment, {});
            if (root) layers.push_back(Element::Layer{i, &modifier, root});
        }
        --depth_;
        element.layers_ = tree_->layers_.store(layers);
    }
    visitContent(element, content);
    return &element;
}

void Evaluator::visitChildren(Element& element, const EnvironmentValues* content) {
    const ViewNode& node = *element.node_;
    auto& children = scratch(childLists_);
    ++depth_;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const View& child = node.children[i];
        const auto& explicitID = child.node().explicitID;
        // Without an id the position in the node's list counts, empty children included: in [A,
        // empty, C], C is mixed with 2 whether or not the middle one shows. Two siblings with the
        // same id would get the same identity.
        std::uint64_t childIdentity = detail::mixIdentity(element.identity_, explicitID ? *explicitID : i);
        if (Element* built = visit(child, &element, std::nullopt, childIdentity, content, {}))
            children.push_back(built);
    }
    --depth_;
    element.children_ = tree_->children_.store(children);
}

// Has to run after visitChildren, since both sizes are measured from the built child. The viewport
// includes the scroll view's own modifiers: content 500 tall in a frame 200 tall gives a viewport
// of 200, while without modifiers the two sizes are equal.
void Evaluator::placeScroll(Element& element, const EnvironmentValues& content) {
    const auto& scroll = std::get<ScrollContent>(element.node_->content);
    element.contentSize_ = element.children_.empty() ? Size{} : idealSize(*element.children_.front());
    element.viewportSize_ = idealSize(element);
    auto& cell = store_.cell<detail::ScrollState>(detail::mixIdentity(element.identity_, detail::scrollPart), pass_,
                                                  detail::ScrollState{});
    detail::ScrollState state = cell.value.peek();
    if (const auto& position = content[scrollBindingKey].position) {
        ScrollPosition asked = position->get();
        // A request counts once: its number is remembered, so later evaluations with the same
        // request do not pull the offset back after it has moved.
        if (asked.request != state.applied && asked.point) {
            state.offset = *asked.point;
            state.applied = asked.request;
        }
    }
    state.offset =
        clampedOffset(state.offset, element.contentSize_, element.viewportSize_, scroll.horizontal, scroll.vertical);
    if (state.offset != state.reported) {
        state.reported = state.offset;
        // The watcher is queued with a copy of the offset rather than called in the middle of the
        // evaluation. The offset counts as reported even when there is no watcher.
        if (const auto& watch = content[scrollWatchKey].action)
            tree_->actions_.push_back([watch, offset = state.offset] { (*watch)(offset); });
    }
    element.scrollOffset_ = state.offset;
    // Kept without telling the view: this evaluation already shows it.
    cell.value.set(state);
}

void Evaluator::visitContent(Element& element, const EnvironmentValues* content) {
    const ViewNode& node = *element.node_;
    switch (node.kind) {
    case NodeKind::stack:
    case NodeKind::group:
    case NodeKind::menu: visitChildren(element, content); break;
    case NodeKind::scrollView:
        visitChildren(element, content);
        placeScroll(element, *content);
        break;
    case NodeKind::button: {
        auto& pressed = store_.cell<bool>(detail::mixIdentity(element.identity_, detail::pressPart), pass_, false);
        element.pressed_ = pressed.read();
        const auto& button = std::get<ButtonContent>(node.content);
        View body = buttonStyle(*content).makeBody({node.children.front(), element.pressed_, button.role});
        tree_->keepAlive_.push_back(body);
        if (Element* built = visit(body, &element, std::nullopt, detail::mixIdentity(element.identity_, detail::labelPart),
                                   content, {}))
            element.children_ = tree_->children_.store(std::span<Element* const>(&built, 1));
        break;
    }
    case NodeKind::textField: {
        const auto& field = std::get<TextFieldContent>(node.content);
        element.fieldText_ = field.text->get();
        break;
    }
    case NodeKind::native: {
        const auto& native = std::get<NativeContent>(node.content);
        auto& record = store_.native(element.identity_);
        record.pass = pass_;
        // Made once per identity and kept in the record, while update runs on each evaluation, the
        // first included. When make gives null, the next evaluation tries again.
        if (!record.view) {
            record.view = native.make(*content);
            if (host_ && record.view) host_->addSubview(record.view);
        }
        if (record.view && native.update) native.update(*record.view, *content);
        element.nativeView_ = record.view;
        break;
    }
    default: break;
    }
}

Element* Evaluator::visitComponent(const View& view, Element* parent, std::optional<std::size_t> parentIndex,
                                   std::uint64_t identity, const EnvironmentValues* environment,
                                   const std::vector<const ViewNode*>& wrappers) {
    const ViewNode& node = view.node();
    auto holder = std::get<ComponentContent>(node.content).holder;
    // The type is part of the identity, so a component of another type at the same place does not
    // take over the state.
    std::uint64_t componentIdentity = detail::mixIdentity(identity, holder->type().hash);
    // One value shown in two places gets a copy for the second, so each place has its own state.
    if (holder->pass == pass_ && holder->identity != componentIdentity) {
        holder = holder->type().clone(*holder);
        tree_->keepAlive_.push_back(View(std::make_shared<const ViewNode>(ViewNode{
            NodeKind::component, ComponentContent{holder}, {}, {}, std::nullopt, {}})));
    }
    // The states have to be in place before the body runs below; pass and identity also mark the
    // holder as taken, for the check above when the same value turns up again.
    holder->pass = pass_;
    holder->identity = componentIdentity;
    holder->states = store_.component(componentIdentity, pass_);
    tree_->holders_.push_back(holder.get());

    // This environment is for running the body. The visit below gets the outer one together with
    // the wrappers, since visit applies their modifiers itself; passing this one would apply them
    // twice.
    const EnvironmentValues* bodyEnvironment = inside(node, wrappers, environment);
    View body;
    {
        detail::CurrentEnvironment current(bodyEnvironment);
        detail::ComponentScope running(*holder);
        body = holder->type().body(*holder);
    }
    tree_->keepAlive_.push_back(body);

    if (node.modifiers.empty() && !node.explicitID) return visit(body, parent, parentIndex, detail::mixIdentity(componentIdentity, detail::bodyPart),
                                             environment, wrappers);
    std::vector<const ViewNode*> outer;
    outer.reserve(wrappers.size() + 1);
    // The newest wrapper goes first to keep the order innermost to outermost: a text that is the
    // body of B, itself the body of A, gets [B, A].
    outer.push_back(&node);
    outer.insert(outer.end(), wrappers.begin(), wrappers.end());
    return visit(body, parent, parentIndex, detail::mixIdentity(componentIdentity, detail::bodyPart), environment, outer);
}

}  // namespace vexo::ui
