// Evaluation of views into rendered trees.

#include "Evaluator.h"

#include "Identity.h"
#include "UI/ButtonStyle.h"
#include "UI/Focus.h"
#include "UI/Grid.h"
#include "UI/Layout.h"
#include "UI/Scrolling.h"
#include "UI/ViewLoop.h"

#include "Runtime/Observable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo::ui {

namespace {

bool anyWrites(const ViewNode& node, const std::vector<const ViewNode*>& wrappers) {
    for (const auto& modifier : node.modifiers)
        if (writesEnvironment(modifier)) return true;
    for (const ViewNode* wrapper : wrappers)
        for (const auto& modifier : wrapper->modifiers)
            if (writesEnvironment(modifier)) return true;
    return false;
}

bool needsContentEnvironment(NodeKind kind) {
    return kind == NodeKind::stack || kind == NodeKind::group || kind == NodeKind::button ||
           kind == NodeKind::native || kind == NodeKind::textField || kind == NodeKind::scrollView ||
           kind == NodeKind::menu || kind == NodeKind::grid || kind == NodeKind::reader || kind == NodeKind::transform;
}

constexpr double unbounded = std::numeric_limits<double>::infinity();

// Observes what an equatable component's body reads, once each: a change marks the body stale
// and updates the view (through the component's `changed`).
class BodyReads final : public rt::ReadTracker {
public:
    BodyReads(std::shared_ptr<const std::function<void()>> changed, std::vector<rt::Off>& observations)
        : changed_(std::move(changed)), observations_(observations) {}

    void didRead(rt::ObservableBase& observable) override {
        if (std::find(seen_.begin(), seen_.end(), &observable) != seen_.end()) return;
        seen_.push_back(&observable);
        observations_.push_back(observable.onChange([changed = changed_] { (*changed)(); }));
    }

private:
    std::shared_ptr<const std::function<void()>> changed_;
    std::vector<rt::Off>& observations_;
    std::vector<const rt::ObservableBase*> seen_;
};

// The element with the id among `element` and what it holds, or null.
const Element* elementWithID(const Element& element, std::string_view key) {
    if (element.hasID(key)) return &element;
    for (const Element* child : element.children())
        if (const Element* found = elementWithID(*child, key)) return found;
    return nullptr;
}

}  // namespace

const EnvironmentValues* Evaluator::keep(EnvironmentValues values) {
    tree_->environments_.push_back(std::make_shared<const EnvironmentValues>(std::move(values)));
    return tree_->environments_.back().get();
}

// Outermost applied first.
const EnvironmentValues* Evaluator::inside(const ViewNode& node, const std::vector<const ViewNode*>& wrappers,
                                           const EnvironmentValues* outer) {
    if (!anyWrites(node, wrappers)) return outer;
    EnvironmentValues values = *outer;
    for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper)
        for (auto it = (*wrapper)->modifiers.rbegin(); it != (*wrapper)->modifiers.rend(); ++it)
            if (writesEnvironment(*it)) applyToEnvironment(*it, values);
    for (auto it = node.modifiers.rbegin(); it != node.modifiers.rend(); ++it)
        if (writesEnvironment(*it)) applyToEnvironment(*it, values);
    return keep(std::move(values));
}

RenderedTree Evaluator::evaluate(const View& root, std::shared_ptr<const EnvironmentValues> environment,
                                  const RenderedTree* previous, Size offered) {
    RenderedTree tree;
    if (previous) tree.reserveLike(*previous);
    tree_ = &tree;
    detail::AfterUpdateScope afterwards(tree.actions_);
    offer_ = offered;
    scrolls_.clear();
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
    if (needsContentEnvironment(node.kind) || hasLayers || !anyWrites(node, wrappers))
        content = inside(node, wrappers, environment);
    element.contentEnvironment_ = content;

    const Size outerOffer = offer_;
    element.offered_ = offeredInside(element, outerOffer);
    offer_ = element.offered_;

    if (hasLayers) {
        auto& layers = scratch(layerLists_);
        ++depth_;
        for (std::size_t i = 0, n = element.modifierCount(); i < n; ++i) {
            const Modifier& modifier = element.modifier(i);
            const View* layerView = modifierView(modifier);
            if (!layerView) continue;
            bool writesOutside = false;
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
    if (element.has<mod::SizeChange>()) noteSize(element);
    offer_ = outerOffer;
    return &element;
}

void Evaluator::visitChildren(Element& element, const EnvironmentValues* content) {
    const ViewNode& node = *element.node_;
    auto& children = scratch(childLists_);
    ++depth_;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const View& child = node.children[i];
        const auto& explicitID = child.node().explicitID;
        std::uint64_t childIdentity = detail::mixIdentity(element.identity_, explicitID ? *explicitID : i);
        if (Element* built = visit(child, &element, std::nullopt, childIdentity, content, {}))
            children.push_back(built);
    }
    --depth_;
    element.children_ = tree_->children_.store(children);
}

void Evaluator::placeScroll(Element& element, const EnvironmentValues& content) {
    const auto& scroll = std::get<ScrollContent>(element.node_->content);
    element.contentSize_ = element.children_.empty() ? Size{} : idealSize(*element.children_.front());
    Size ideal = idealSize(element);
    element.viewportSize_ = {std::min(ideal.width, element.offered_.width), std::min(ideal.height, element.offered_.height)};
    auto& cell = store_.cell<detail::ScrollState>(detail::mixIdentity(element.identity_, detail::scrollPart), pass_,
                                                  detail::ScrollState{});
    detail::ScrollState state = cell.value.peek();
    if (!state.placed) {
        state.placed = true;
        if (const auto& anchor = content[scrollAnchorKey])
            state.offset = {(element.contentSize_.width - element.viewportSize_.width) * anchor->x,
                            (element.contentSize_.height - element.viewportSize_.height) * anchor->y};
    }
    if (const auto& position = content[scrollBindingKey].position) {
        ScrollPosition asked = position->get();
        if (asked.request != state.applied) {
            state.applied = asked.request;
            if (asked.edge) {
                const Size end{element.contentSize_.width - element.viewportSize_.width,
                               element.contentSize_.height - element.viewportSize_.height};
                switch (*asked.edge) {
                case ScrollEdge::top: state.offset.y = 0; break;
                case ScrollEdge::bottom: state.offset.y = end.height; break;
                case ScrollEdge::leading: state.offset.x = 0; break;
                case ScrollEdge::trailing: state.offset.x = end.width; break;
                }
                state.animation = asked.animation;
            } else if (asked.point) {
                state.offset = *asked.point;
                state.animation = asked.animation;
            } else if (asked.target && !element.children_.empty()) {
                const Element& root = *element.children_.front();
                if (const Element* target = elementWithID(root, *asked.target)) {
                    Point origin = originIn(*target, root);
                    Size size = idealSize(*target);
                    Size viewport = element.viewportSize_;
                    state.offset = {origin.x + (size.width - viewport.width) * asked.anchor.x,
                                    origin.y + (size.height - viewport.height) * asked.anchor.y};
                    state.animation = asked.animation;
                }
            }
        }
    }
    state.offset =
        clampedOffset(state.offset, element.contentSize_, element.viewportSize_, scroll.horizontal, scroll.vertical);
    if (state.offset != state.reported) {
        state.reported = state.offset;
        if (const auto& watch = content[scrollWatchKey].action)
            tree_->actions_.push_back([watch, offset = state.offset] { (*watch)(offset); });
    }
    const ScrollMetrics metrics{state.offset.y, element.contentSize_.height, element.viewportSize_.height};
    if (state.metrics != metrics) {
        std::optional<ScrollMetrics> before = std::exchange(state.metrics, metrics);
        if (const auto& watch = content[scrollGeometryKey].action; watch && before)
            tree_->actions_.push_back([watch, old = *before, metrics] { (*watch)(old, metrics); });
    }
    if (state.interactionEnds) {
        state.interactionEnds = false;
        ScrollPhase before = std::exchange(state.phase, ScrollPhase::idle);
        if (const auto& watch = content[scrollPhaseKey].action; watch && before != ScrollPhase::idle)
            tree_->actions_.push_back([watch, before] { (*watch)(before, ScrollPhase::idle); });
    }
    element.scrollOffset_ = state.offset;
    element.scrollAnimation_ = state.animation;
    // Kept without telling the view: this evaluation already shows it.
    cell.value.set(state);
}

void Evaluator::buildGrid(Element& element, const EnvironmentValues* content) {
    const auto& grid = std::get<GridContent>(element.node_->content);
    const GridColumns columns{grid.minimum, grid.maximum, grid.spacing};
    const double width = element.offered_.width;
    const std::size_t perRow = gridColumnCount(columns, width);
    const double cellWidth =
        std::isfinite(width)
            ? std::clamp((width - grid.spacing * static_cast<double>(perRow - 1)) / static_cast<double>(perRow),
                         grid.minimum, std::max(grid.minimum, grid.maximum))
        : std::isfinite(grid.maximum) ? grid.maximum
                                      : grid.minimum;
    // Rows are built down to one viewport below the visible part; the grid is taken to start at the
    // top of the content, which builds a little more than needed, never less.
    double limit = unbounded;
    if (!scrolls_.empty() && std::isfinite(scrolls_.back().viewport))
        limit = scrolls_.back().offset + 2 * scrolls_.back().viewport;

    auto& children = scratch(childLists_);
    ++depth_;
    offer_ = {cellWidth, unbounded};
    double height = 0;
    std::size_t rows = 0;
    for (std::size_t start = 0; start < grid.count && height < limit; start += perRow, ++rows) {
        double rowHeight = 0;
        for (std::size_t i = start; i < std::min(start + perRow, grid.count); ++i) {
            View cell;
            {
                detail::CurrentEnvironment current(content);
                cell = grid.cell(i);
            }
            tree_->keepAlive_.push_back(cell);
            const auto& explicitID = cell.node().explicitID;
            std::uint64_t identity = detail::mixIdentity(element.identity_, explicitID ? *explicitID : i);
            if (Element* built = visit(cell, &element, std::nullopt, identity, content, {})) {
                children.push_back(built);
                rowHeight = std::max(rowHeight, idealSize(*built).height);
            }
        }
        height += (rows ? grid.rowSpacing : 0) + rowHeight;
    }
    --depth_;
    element.children_ = tree_->children_.store(children);
    element.gridColumns_ = perRow;
    std::size_t allRows = (grid.count + perRow - 1) / perRow;
    // The rows not built at the average pitch of those built, less the spacing before the first.
    element.gridRest_ =
        rows > 0 && allRows > rows
            ? static_cast<double>(allRows - rows) * (height + grid.rowSpacing) / static_cast<double>(rows) - grid.rowSpacing
            : 0;
}

std::optional<Size> Evaluator::reportedSize(const Element& element) {
    return store_
        .cell<std::optional<Size>>(detail::mixIdentity(element.identity_, detail::reportPart), pass_, std::nullopt)
        .read();
}

void Evaluator::buildReader(Element& element, const EnvironmentValues* content) {
    const auto& reader = std::get<ReaderContent>(element.node_->content);
    Size size = reportedSize(element).value_or(element.offered_);
    View body;
    {
        detail::CurrentEnvironment current(content);
        body = reader.content(size);
    }
    tree_->keepAlive_.push_back(body);
    offer_ = size;
    if (Element* built = visit(body, &element, std::nullopt, detail::mixIdentity(element.identity_, detail::bodyPart),
                               content, {}))
        element.children_ = tree_->children_.store(std::span<Element* const>(&built, 1));
}

void Evaluator::noteSize(Element& element) {
    Size size = reportedSize(element).value_or(idealSize(element));
    auto& last = store_.cell<std::optional<Size>>(detail::mixIdentity(element.identity_, detail::sizePart), pass_,
                                                  std::nullopt);
    std::optional<Size> before = last.value.peek();
    if (before == size) return;
    // Kept without telling the view: only the watchers hear of it, and not of the first size.
    last.value.set(size);
    if (!before) return;
    for (auto* watch : element.modifiersOf<mod::SizeChange>())
        if (watch->action) tree_->actions_.push_back([action = watch->action, size] { action(size); });
}

void Evaluator::visitContent(Element& element, const EnvironmentValues* content) {
    const ViewNode& node = *element.node_;
    switch (node.kind) {
    case NodeKind::stack:
    case NodeKind::group:
    case NodeKind::menu: visitChildren(element, content); break;
    case NodeKind::scrollView: {
        const auto& axes = std::get<ScrollContent>(node.content);
        auto& cell = store_.cell<detail::ScrollState>(detail::mixIdentity(element.identity_, detail::scrollPart), pass_,
                                                      detail::ScrollState{});
        scrolls_.push_back({cell.value.peek().offset.y, axes.vertical ? element.offered_.height : unbounded});
        offer_ = {axes.horizontal ? unbounded : element.offered_.width, axes.vertical ? unbounded : element.offered_.height};
        visitChildren(element, content);
        scrolls_.pop_back();
        placeScroll(element, *content);
        break;
    }
    case NodeKind::transform:
        // Scaled content is bound by nothing its layer could offer.
        offer_ = {unbounded, unbounded};
        visitChildren(element, content);
        break;
    case NodeKind::grid: buildGrid(element, content); break;
    case NodeKind::reader: buildReader(element, content); break;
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
        if (const auto& focus = (*content)[focusBindingKey].isFocused; focus && focus->get())
            tree_->focusRequest = element.identity_;
        break;
    }
    case NodeKind::native: {
        const auto& native = std::get<NativeContent>(node.content);
        auto& record = store_.native(element.identity_);
        record.pass = pass_;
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
    std::uint64_t componentIdentity = detail::mixIdentity(identity, holder->type().hash);
    // One value shown in two places gets a copy for the second, so each place has its own state.
    if (holder->pass == pass_ && holder->identity != componentIdentity) {
        holder = holder->type().clone(*holder);
        tree_->keepAlive_.push_back(View(std::make_shared<const ViewNode>(ViewNode{
            NodeKind::component, ComponentContent{holder}, {}, {}, std::nullopt, {}})));
    }
    // A copy: visiting the body adds places, which may move the store's own.
    const std::shared_ptr<detail::ComponentStates> states = store_.component(componentIdentity, pass_);
    const EnvironmentValues* bodyEnvironment = inside(node, wrappers, environment);
    View body;
    const detail::BodyCache* cache = holder->skipsEqual ? states->body.get() : nullptr;
    const bool reused =
        cache && !cache->stale && cache->holder->type().hash == holder->type().hash &&
        (cache->holder == holder || (holder->type().equal && holder->type().equal(*cache->holder, *holder))) &&
        cache->environment == *bodyEnvironment;
    if (reused) {
        // The value shown last stays: the body it built may hold its address.
        holder = cache->holder;
        body = cache->body;
    } else {
        tree_->bodies_.push_back(&holder->type());
    }
    holder->pass = pass_;
    holder->identity = componentIdentity;
    holder->states = states;
    tree_->holders_.push_back(holder.get());

    if (!reused) {
        if (holder->skipsEqual) {
            auto fresh = std::make_unique<detail::BodyCache>();
            BodyReads reads(states->changed, fresh->observations);
            {
                rt::TrackReads tracking(reads);
                detail::CurrentEnvironment current(bodyEnvironment);
                detail::ComponentScope running(*holder);
                body = holder->type().body(*holder);
            }
            fresh->holder = holder;
            fresh->environment = *bodyEnvironment;
            fresh->body = body;
            states->body = std::move(fresh);
        } else {
            detail::CurrentEnvironment current(bodyEnvironment);
            detail::ComponentScope running(*holder);
            body = holder->type().body(*holder);
        }
    }
    tree_->keepAlive_.push_back(body);

    if (node.modifiers.empty() && !node.explicitID) return visit(body, parent, parentIndex, detail::mixIdentity(componentIdentity, detail::bodyPart),
                                             environment, wrappers);
    std::vector<const ViewNode*> outer;
    outer.reserve(wrappers.size() + 1);
    outer.push_back(&node);
    outer.insert(outer.end(), wrappers.begin(), wrappers.end());
    return visit(body, parent, parentIndex, detail::mixIdentity(componentIdentity, detail::bodyPart), environment, outer);
}

}  // namespace vexo::ui
