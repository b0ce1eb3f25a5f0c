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

// Tells inside() whether any modifier of the node or of its wrapping component nodes changes the
// environment. When none does, the outer environment can be passed on by pointer instead of being
// copied.
bool anyWrites(const ViewNode& node, const std::vector<const ViewNode*>& wrappers) {
    for (const auto& modifier : node.modifiers)
        if (writesEnvironment(modifier)) return true;
    for (const ViewNode* wrapper : wrappers)
        for (const auto& modifier : wrapper->modifiers)
            if (writesEnvironment(modifier)) return true;
    return false;
}

// The kinds whose case in visitContent reads the content environment or hands it to what it
// builds. A kind added there has to be listed here too: visit() leaves the content environment
// null for an unlisted kind whose modifiers write to the environment, unless it has layers.
bool needsContentEnvironment(NodeKind kind) {
    return kind == NodeKind::stack || kind == NodeKind::group || kind == NodeKind::button ||
           kind == NodeKind::native || kind == NodeKind::textField || kind == NodeKind::scrollView ||
           kind == NodeKind::menu || kind == NodeKind::grid || kind == NodeKind::reader || kind == NodeKind::transform;
}

// As an offered size this means no limit. As a scroll offset it means the end of the content,
// wherever that turns out to be, which is how buildingOffset and buildGrid use it.
constexpr double unbounded = std::numeric_limits<double>::infinity();

// Observes what an equatable component's body reads, once each: a change marks the body stale
// and updates the view (through the component's `changed`).
class BodyReads final : public rt::ReadTracker {
public:
    // The observations go into a vector owned by the caller, which has to outlive the tracker; the
    // tracker itself is needed only while the body runs.
    BodyReads(std::shared_ptr<const std::function<void()>> changed, std::vector<rt::Off>& observations)
        : changed_(std::move(changed)), observations_(observations) {}

    void didRead(rt::ObservableBase& observable) override {
        if (std::find(seen_.begin(), seen_.end(), &observable) != seen_.end()) return;
        seen_.push_back(&observable);
        // The callback takes its own share of the function instead of pointing at the tracker,
        // which is gone by the time a change arrives.
        observations_.push_back(observable.onChange([changed = changed_] { (*changed)(); }));
    }

private:
    std::shared_ptr<const std::function<void()>> changed_;
    std::vector<rt::Off>& observations_;
    std::vector<const rt::ObservableBase*> seen_;
};

// Observes what evaluating a kept subtree reads outside the bodies of the equatable components in
// it, once each: a change marks the subtree (and those around it) out of date and updates the view.
class SubtreeReads final : public rt::ReadTracker {
public:
    // The component's states are held weakly, so an observation does not keep them alive. Once
    // they are gone a change skips the marking and still calls `changed`.
    SubtreeReads(std::weak_ptr<detail::ComponentStates> owner, std::shared_ptr<const std::function<void()>> changed,
                 std::vector<rt::Off>& observations)
        : owner_(std::move(owner)), changed_(std::move(changed)), observations_(observations) {}

    void didRead(rt::ObservableBase& observable) override {
        if (std::find(seen_.begin(), seen_.end(), &observable) != seen_.end()) return;
        seen_.push_back(&observable);
        observations_.push_back(observable.onChange([owner = owner_, changed = changed_] {
            // Marked before the view is told, so an update that starts from that call already
            // finds the subtree out of date.
            if (auto states = owner.lock()) detail::staleSubtrees(*states);
            (*changed)();
        }));
    }

private:
    std::weak_ptr<detail::ComponentStates> owner_;
    std::shared_ptr<const std::function<void()>> changed_;
    std::vector<rt::Off>& observations_;
    std::vector<const rt::ObservableBase*> seen_;
};

// Whether the node's modifiers carry views (layers, menus), whose elements hang off the element.
bool carriesViews(const ViewNode& node) {
    return std::any_of(node.modifiers.begin(), node.modifiers.end(),
                       [](const Modifier& modifier) { return modifierView(modifier) != nullptr; });
}

// The element with the id among `element` and what it holds, or null.
const Element* elementWithID(const Element& element, std::string_view key) {
    // Searched depth first with the element itself before its children, so when an id occurs twice
    // the first in that order is the one found.
    if (element.hasID(key)) return &element;
    for (const Element* child : element.children())
        if (const Element* found = elementWithID(*child, key)) return found;
    return nullptr;
}

}  // namespace

// The raw pointer returned stays good as long as the current storage lives: the list holds shared
// pointers, so its growth does not move the environments. During buildKept the current storage is
// the subtree's own, so the environment is kept along with the elements that point to it.
const EnvironmentValues* Evaluator::keep(EnvironmentValues values) {
    storage_->environments.push_back(std::make_shared<const EnvironmentValues>(std::move(values)));
    return storage_->environments.back().get();
}

// Finds the states for an identity and, when the store reports the first look in this pass,
// records where the place lies. Inside a subtree being built it is listed with that subtree and
// linked to the component owning it; outside, the link is cleared and the store is told. The
// result is a reference into the store, so a caller that goes on to visit views has to copy it.
const std::shared_ptr<detail::ComponentStates>& Evaluator::place(std::uint64_t identity) {
    bool first = false;
    const auto& states = store_.component(identity, pass_, first);
    if (!first) return states;
    if (building_.empty()) {
        states->enclosing.reset();
        store_.visitedOutside(states);
    } else {
        building_.back().kept->places.push_back(states);
        states->enclosing = building_.back().owner;
    }
    return states;
}

void Evaluator::noteHolder(detail::ComponentHolderBase& holder) {
    if (building_.empty()) tree_->holders_.push_back(&holder);
    else building_.back().kept->holders.push_back(&holder);
}

// Counts for the tree and for the innermost subtree being built. buildKept adds an inner count to
// the one around when it is done: 3 elements of an outer subtree and 5 of one inside it make 8 for
// the outer and 8 for the tree, with none counted twice.
Element& Evaluator::makeElement() {
    ++tree_->elementCount_;
    if (!building_.empty()) ++building_.back().kept->elementCount;
    return storage_->makeElement();
}

// Has to run after the children are complete, because whether they hold a native view is passed up
// one level here, and each parent relies on its children having settled it.
void Evaluator::setChildren(Element& element, std::span<Element* const> children) {
    element.children_ = storage_->children.store(children);
    for (const Element* child : element.children_)
        if (child->holdsNative_) element.holdsNative_ = true;
}

std::optional<detail::ScrollContext> Evaluator::scrollAround() const {
    if (scrolls_.empty()) return std::nullopt;
    return scrolls_.back();
}

// Siblings share their environments, so the last few answers serve nearly every question.
constexpr std::size_t rememberedEnvironments = 8;

// Gives a shared copy of an environment, for caches that outlive the tree which owns the original.
// Answers are found by address, so they depend on an environment staying unchanged once it is in
// use.
std::shared_ptr<const EnvironmentValues> Evaluator::shared(const EnvironmentValues* environment) {
    // Goes backwards over at most the last eight entries: with 10 entries it looks at indexes 9
    // down to 2, then stops and makes a new copy.
    for (std::size_t i = copies_.size(); i-- > 0 && copies_.size() - i <= rememberedEnvironments;)
        if (copies_[i].first == environment) return copies_[i].second;
    copies_.emplace_back(environment, std::make_shared<const EnvironmentValues>(*environment));
    return copies_.back().second;
}

// Tries the cheap answers first: the same object, then a pair compared recently, and only then a
// full comparison. Unequal results are remembered as well, so siblings that differ from their kept
// environments do not repeat the work either.
bool Evaluator::sameEnvironment(const std::shared_ptr<const EnvironmentValues>& kept, const EnvironmentValues* now) {
    if (kept.get() == now) return true;
    for (std::size_t i = compared_.size(); i-- > 0 && compared_.size() - i <= rememberedEnvironments;)
        if (compared_[i].kept == kept && compared_[i].now == now) return compared_[i].same;
    const bool same = *kept == *now;
    compared_.push_back({kept, now, same});
    return same;
}

// The elements of a kept subtree depend on the body (equal), the environment of the body (equal),
// and besides: the size offered, the scroll view around when a grid read it, the environment and
// the wrapping component nodes of its root (the root's modifiers and layers come from those).
bool Evaluator::stillFits(const detail::KeptSubtree& kept, const EnvironmentValues* environment,
                          const std::vector<const ViewNode*>& wrappers) {
    // Elements were laid out for the size offered then, and grids and readers may have built
    // different content for another one.
    if (kept.offered != offer_) return false;
    if (kept.readsScroll && kept.scroll != scrollAround()) return false;
    const Element* root = kept.root;
    // A body that showed nothing has no root to carry wrappers or an environment, so there is
    // nothing further to compare.
    if (!root) return true;
    // The wrappers are compared pairwise below, which needs equal counts on both sides.
    if (kept.outerWrappers != wrappers.size() || !sameEnvironment(kept.environment, environment)) return false;
    // Wrappers without modifiers, then and now, add nothing to the look of the root, and takeOver
    // puts the new ones in place anyway.
    if (kept.plainWrappers &&
        std::all_of(wrappers.begin(), wrappers.end(), [](const ViewNode* node) { return node->modifiers.empty(); }))
        return true;
    // The root lists the wrappers from inside the body first and those passed from outside after
    // them. With innerWrappers 1 and two passed in, entries 1 and 2 of the root are compared with
    // wrappers 0 and 1.
    for (std::size_t i = 0; i < wrappers.size(); ++i) {
        const ViewNode* before = root->wrappers_[kept.innerWrappers + i];
        const ViewNode* now = wrappers[i];
        // A different node is accepted if it looks the same and neither side carries a view. The
        // elements of a layer were built from the old wrapper's view and point to its modifier, so
        // they cannot stand for a new one.
        if (before != now && (!before->sameLook(*now) || carriesViews(*before) || carriesViews(*now))) return false;
    }
    return true;
}

// The root takes its place under the new parent, with the wrappers of this evaluation (equal in all
// but actions); everything inside it stays as it is.
Element* Evaluator::takeOver(const std::shared_ptr<const detail::KeptSubtree>& kept, Element* parent,
                             std::optional<std::size_t> parentIndex, const std::vector<const ViewNode*>& wrappers) {
    // The elements are shared, not copied, and the root is the one element changed here. Its
    // modifier count and kinds are not worked out again, so this relies on stillFits having
    // accepted the same wrappers.
    if (Element* root = kept->root) {
        root->parent_ = parent;
        root->parentModifierIndex_ = parentIndex;
        // Cuts off the outer wrappers of the evaluation before and keeps those from inside the
        // body; the current ones are then added in their place.
        root->wrappers_.resize(kept->innerWrappers);
        root->wrappers_.insert(root->wrappers_.end(), wrappers.begin(), wrappers.end());
        root->takenIn_ = pass_;
    }
    kept->takenIn = pass_;
    // Its grids were built for the offset of the scroll view around, as if built now.
    if (kept->readsScroll && !scrolls_.empty()) ++scrollReads_;
    // The tree, or the subtree being built around this one, shares ownership, so the elements live
    // on even if the component's cache lets go of them.
    storage_->kept.push_back(kept);
    // makeElement and visit() do not run for elements taken over, so their counts and modifier
    // kinds are added as sums.
    tree_->elementCount_ += kept->elementCount;
    tree_->modifierKinds_ |= kept->modifierKinds;
    // A subtree around this one has to know the same facts for when it is taken over in turn. The
    // evaluatedEveryTime flag needs no passing on: buildKept does not cache a subtree that has it
    // set, so such a subtree cannot arrive here.
    if (!building_.empty()) {
        detail::KeptSubtree& around = *building_.back().kept;
        around.elementCount += kept->elementCount;
        around.modifierKinds |= kept->modifierKinds;
        around.readsScroll = around.readsScroll || kept->readsScroll;
        around.fields.insert(around.fields.end(), kept->fields.begin(), kept->fields.end());
    }
    // A field inside asks for the keyboard focus as long as its binding says so.
    for (const Element* field : kept->fields)
        if (const auto& focus = (*field->contentEnvironment_)[focusBindingKey].isFocused; focus && focus->get())
            tree_->focusRequest = field->identity();
    return kept->root;
}

// Builds the elements of a body into a storage of their own, so a later evaluation can take them
// over whole. For the duration, building_ directs places, holders, counts and fields to this
// subtree, and storage_ directs elements, environments and views to its storage; both are put back
// before the results are added to the subtree around.
Element* Evaluator::buildKept(const View& body, const std::shared_ptr<detail::ComponentStates>& states, Element* parent,
                              std::optional<std::size_t> parentIndex, std::uint64_t identity,
                              const EnvironmentValues* environment, const std::vector<const ViewNode*>& wrappers) {
    auto kept = std::make_shared<detail::KeptSubtree>();
    // The elements inside point to the environment around: the subtree holds it.
    kept->environment = shared(environment);
    kept->storage.environments.push_back(kept->environment);
    kept->offered = offer_;
    kept->scroll = scrollAround();
    // Cleared first, so a change while it is built leaves it out of date.
    states->body->subtreeStale = false;
    std::vector<rt::Off> observations;
    // From here on place(), noteHolder() and makeElement() record into this subtree. The owner is
    // given along so that places inside can name the component enclosing them.
    building_.push_back({kept.get(), states});
    detail::ElementStorage* around = std::exchange(storage_, &kept->storage);
    // Elements point to the nodes of the views they were built from, so the body has to live as
    // long as the storage.
    storage_->keepAlive.push_back(body);
    {
        // The block ends the tracking right after the visit, so reads made by the bookkeeping
        // below are not observed as reads of the subtree.
        SubtreeReads reads(states, store_.changedFunction(), observations);
        rt::TrackReads tracking(reads);
        // Visits with the shared copy of the environment, not the pointer passed in, since the
        // latter may belong to a tree that goes away before this subtree does.
        kept->root = visit(body, parent, parentIndex, identity, kept->environment.get(), wrappers);
    }
    storage_ = around;
    building_.pop_back();
    // The tree's own totals were already raised while the elements were made, so only the subtree
    // around needs the sums, unlike in takeOver.
    if (!building_.empty()) {
        detail::KeptSubtree& outer = *building_.back().kept;
        outer.elementCount += kept->elementCount;
        outer.modifierKinds |= kept->modifierKinds;
        outer.readsScroll = outer.readsScroll || kept->readsScroll;
        // One native view inside makes every subtree around it one that is evaluated each time, so
        // its update is not skipped by taking over something further out.
        outer.evaluatedEveryTime = outer.evaluatedEveryTime || kept->evaluatedEveryTime;
        outer.fields.insert(outer.fields.end(), kept->fields.begin(), kept->fields.end());
    }
    // What the root holds beyond the wrappers passed in was added by components inside the body. A
    // root with 3 wrappers, 2 of them passed in, has 1 inner one.
    if (kept->root) kept->innerWrappers = kept->root->wrappers_.size() - wrappers.size();
    kept->outerWrappers = wrappers.size();
    kept->plainWrappers =
        std::all_of(wrappers.begin(), wrappers.end(), [](const ViewNode* node) { return node->modifiers.empty(); });
    // Held by the current storage in either case, since the elements are in use even when the
    // cache below does not take them.
    storage_->kept.push_back(kept);
    detail::BodyCache& cache = *states->body;
    // The observations of the build before end only now, after the new ones are in place, and an
    // old subtree is handed to the store rather than just dropped.
    for (auto& off : cache.subtreeObservations) off();
    cache.subtreeObservations = std::move(observations);
    if (cache.subtree) store_.lost(std::move(cache.subtree));
    // The flag was cleared before the visit, so if it is set here something the subtree read
    // changed while it was built, and the elements may already be out of date.
    if (!kept->evaluatedEveryTime && !cache.subtreeStale) {
        cache.subtree = kept;
    } else {
        // Not kept: built again next time, so its places are looked at again like those outside.
        cache.subtree.reset();
        for (const auto& inside : kept->places) store_.visitedOutside(inside);
    }
    return kept->root;
}

// Outermost applied first.
const EnvironmentValues* Evaluator::inside(const ViewNode& node, const std::vector<const ViewNode*>& wrappers,
                                           const EnvironmentValues* outer) {
    // Returning the same pointer also keeps the lookups by address in shared() and
    // sameEnvironment() effective.
    if (!anyWrites(node, wrappers)) return outer;
    // Works on a copy from the outermost modifier inwards. Wrappers and modifiers are both listed
    // innermost first, hence the reverse loops: for a node with modifiers a, b and a wrapper with
    // c, the order is c, b, a, so a is applied to what the other two left.
    EnvironmentValues values = *outer;
    for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper)
        for (auto it = (*wrapper)->modifiers.rbegin(); it != (*wrapper)->modifiers.rend(); ++it)
            if (writesEnvironment(*it)) applyToEnvironment(*it, values);
    for (auto it = node.modifiers.rbegin(); it != node.modifiers.rend(); ++it)
        if (writesEnvironment(*it)) applyToEnvironment(*it, values);
    return keep(std::move(values));
}

// Evaluates from the root into a new tree. tree_ and storage_ point into that tree only during the
// call and are cleared at the end, so no other member that uses them may run outside an
// evaluation.
RenderedTree Evaluator::evaluate(const View& root, std::shared_ptr<const EnvironmentValues> environment,
                                  const RenderedTree* previous, Size offered) {
    RenderedTree tree;
    if (previous) tree.reserveLike(*previous);
    tree_ = &tree;
    storage_ = tree.storage_.get();
    tree.pass_ = pass_;
    detail::AfterUpdateScope afterwards(tree.actions_);
    offer_ = offered;
    scrolls_.clear();
    storage_->keepAlive.push_back(root);
    // The elements keep raw pointers to environments, so the tree shares ownership of the
    // outermost one.
    storage_->environments.push_back(environment);
    // The identity 1 is the seed from which the others are mixed on the way down. The same path
    // through the views gives the same identity in the next evaluation, which is how state is
    // found again.
    tree.root_ = visit(root, nullptr, std::nullopt, 1, environment.get(), {});
    tree_ = nullptr;
    storage_ = nullptr;
    return tree;
}

// Builds the element for a view, its layers and then its content, and returns null for an empty
// view, which callers have to check. A component gets no element itself: its body is visited in
// its place and its modifiers arrive here as wrappers. The view has to be kept alive by the
// storage, because the element points to its node.
Element* Evaluator::visit(const View& view, Element* parent, std::optional<std::size_t> parentIndex,
                          std::uint64_t identity, const EnvironmentValues* environment,
                          const std::vector<const ViewNode*>& wrappers) {
    const ViewNode& node = view.node();
    if (node.kind == NodeKind::empty) return nullptr;
    if (node.kind == NodeKind::component)
        return visitComponent(view, parent, parentIndex, identity, environment, wrappers);

    Element& element = makeElement();
    element.node_ = &node;
    element.wrappers_ = wrappers;
    element.identity_ = identity;
    element.parent_ = parent;
    element.parentModifierIndex_ = parentIndex;
    element.outerEnvironment_ = environment;
    // Collects the kinds as one bit per variant index, so index 3 sets the value 8. Later
    // questions about a kind are then a mask test instead of a walk over the modifiers.
    auto note = [&element](const std::vector<Modifier>& modifiers) {
        element.modifierCount_ += modifiers.size();
        for (const auto& modifier : modifiers) element.modifierKinds_ |= std::uint64_t{1} << modifier.index();
    };
    note(node.modifiers);
    for (const ViewNode* wrapper : wrappers) note(wrapper->modifiers);
    tree_->modifierKinds_ |= element.modifierKinds_;
    if (!building_.empty()) building_.back().kept->modifierKinds |= element.modifierKinds_;

    // The loop that visits views carried by modifiers runs only if one of these bits is set, so
    // another kind of modifier that carries a view has to be added to this mask.
    constexpr std::uint64_t layerKinds = (std::uint64_t{1} << Element::modifierKind<mod::Background>()) |
                                         (std::uint64_t{1} << Element::modifierKind<mod::Overlay>()) |
                                         (std::uint64_t{1} << Element::modifierKind<mod::Mask>()) |
                                         (std::uint64_t{1} << Element::modifierKind<mod::ContextMenu>());
    bool hasLayers = element.modifierKinds_ & layerKinds;

    const EnvironmentValues* content = nullptr;
    // The pointer costs nothing when no modifier writes. When one does, the copy is made only for
    // kinds or layers that use it; for other leaves it stays null, and visitContent does not touch
    // it.
    if (needsContentEnvironment(node.kind) || hasLayers || !anyWrites(node, wrappers))
        content = inside(node, wrappers, environment);
    element.contentEnvironment_ = content;

    // offer_ is shared by the whole recursion. It is narrowed to what the modifiers leave for the
    // content and restored before returning, so the next sibling is offered what this one was.
    const Size outerOffer = offer_;
    element.offered_ = offeredInside(element, outerOffer);
    offer_ = element.offered_;

    if (hasLayers) {
        // The list is taken before depth_ goes up, so that the nested visits, which run one level
        // deeper, do not fill the list in use here.
        auto& layers = scratch(layerLists_);
        ++depth_;
        for (std::size_t i = 0, n = element.modifierCount(); i < n; ++i) {
            const Modifier& modifier = element.modifier(i);
            const View* layerView = modifierView(modifier);
            if (!layerView) continue;
            // Modifiers with a higher index lie further out, and a layer sees the writes of those
            // alone. With a layer at index 0 and a writing modifier at index 1 the layer gets an
            // environment of its own; the other way round it uses the environment around the
            // element.
            bool writesOutside = false;
            for (std::size_t j = i + 1; j < n && !writesOutside; ++j) writesOutside = writesEnvironment(element.modifier(j));
            const EnvironmentValues* layerEnvironment = writesOutside ? keep(element.environmentAt(i)) : environment;
            // The modifier's index is part of the identity, so two layers of one element have
            // separate state. A layer is the root of its own small tree and takes no wrappers.
            Element* root = visit(*layerView, &element, i, detail::mixIdentity(identity, detail::layerPart + i),
                                  layerEnvironment, {});
            if (root) layers.push_back(Element::Layer{i, &modifier, root});
        }
        --depth_;
        element.layers_ = storage_->layers.store(layers);
    }
    // Comes before noteSize, whose fallback is the ideal size, and that needs the children.
    visitContent(element, content);
    if (element.has<mod::SizeChange>()) noteSize(element);
    offer_ = outerOffer;
    return &element;
}

// Visits the children in order under the content environment, or the first child under `first`
// when one is given, which is how a menu's title gets different colours from its items.
void Evaluator::visitChildren(Element& element, const EnvironmentValues* content, const EnvironmentValues* first) {
    const ViewNode& node = *element.node_;
    auto& children = scratch(childLists_);
    ++depth_;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const View& child = node.children[i];
        const auto& explicitID = child.node().explicitID;
        // With an explicit id, state follows the child when it moves. Without one the position
        // counts: if the child at index 0 is taken out, the one at index 1 becomes 0 and finds the
        // state of its predecessor. An empty child still uses up its index, so it does not shift
        // the ones after it.
        std::uint64_t childIdentity = detail::mixIdentity(element.identity_, explicitID ? *explicitID : i);
        if (Element* built = visit(child, &element, std::nullopt, childIdentity, i == 0 && first ? first : content, {}))
            children.push_back(built);
    }
    --depth_;
    setChildren(element, children);
}

// Settles the scroll offset once the content is built, because anchors, edges and targets all need
// its size. The state is changed as a local copy and stored once at the end. `builtAt` is the
// offset the content was built for, or empty if nothing in it depended on the offset.
void Evaluator::placeScroll(Element& element, const EnvironmentValues& content, std::optional<double> builtAt) {
    const auto& scroll = std::get<ScrollContent>(element.node_->content);
    element.contentSize_ = element.children_.empty() ? Size{} : idealSize(*element.children_.front());
    Size ideal = idealSize(element);
    // The viewport takes what the content wants, up to the size offered: an ideal height of 900
    // with 600 offered gives 600, and an ideal height of 200 gives 200.
    element.viewportSize_ = {std::min(ideal.width, element.offered_.width), std::min(ideal.height, element.offered_.height)};
    auto& cell = detail::StateStore::cell<detail::ScrollState>(
        *place(detail::mixIdentity(element.identity_, detail::scrollPart)), detail::ScrollState{});
    detail::ScrollState state = cell.value.peek();
    // Remembered so that moves made here can be told from the clamping further down.
    const Point from = state.offset;
    // The anchor counts for the first placement alone. With content 1000 high, a viewport of 400
    // and an anchor at y = 1, the offset starts at 600 and counts as at the end.
    if (!state.placed) {
        state.placed = true;
        if (const auto& anchor = content[scrollAnchorKey]) {
            state.offset = {(element.contentSize_.width - element.viewportSize_.width) * anchor->x,
                            (element.contentSize_.height - element.viewportSize_.height) * anchor->y};
            state.atEnd = anchor->y >= 1;
        }
    }
    if (const auto& position = content[scrollBindingKey].position) {
        ScrollPosition asked = position->get();
        // A request is carried out once. Without the comparison the binding would pull the content
        // back in every evaluation after the user has scrolled on.
        if (asked.request != state.applied) {
            // Noted before the target is looked up, so a request for an id that is not found is
            // used up as well.
            state.applied = asked.request;
            if (asked.edge) {
                // May be negative where the content is smaller than the viewport; the clamping
                // below comes after this.
                const Size end{element.contentSize_.width - element.viewportSize_.width,
                               element.contentSize_.height - element.viewportSize_.height};
                switch (*asked.edge) {
                case ScrollEdge::top:
                    state.offset.y = 0;
                    state.atEnd = false;
                    break;
                case ScrollEdge::bottom:
                    state.offset.y = end.height;
                    state.atEnd = true;
                    break;
                case ScrollEdge::leading: state.offset.x = 0; break;
                case ScrollEdge::trailing: state.offset.x = end.width; break;
                }
                state.animation = asked.animation;
            } else if (asked.point) {
                state.offset = *asked.point;
                state.animation = asked.animation;
                state.atEnd = false;
            } else if (asked.target && !element.children_.empty()) {
                // Positions are taken relative to the content's root, the same origin the scroll
                // offset is measured from.
                const Element& root = *element.children_.front();
                if (const Element* target = elementWithID(root, *asked.target)) {
                    Point origin = originIn(*target, root);
                    Size size = idealSize(*target);
                    Size viewport = element.viewportSize_;
                    if (asked.anchor) {
                        // The anchor names a point that target and viewport share. A target at 500
                        // with height 100, a viewport of 400 and an anchor at 0.5 give 500 + (100
                        // - 400) * 0.5 = 350, which puts both centres at 550.
                        state.offset = {origin.x + (size.width - viewport.width) * asked.anchor->x,
                                        origin.y + (size.height - viewport.height) * asked.anchor->y};
                    } else {
                        // The least move along each axis: the far edge into sight, then the near one.
                        auto nearest = [](double offset, double start, double length, double visible) {
                            // With an offset of 0 and 400 visible, a target from 500 to 600 moves
                            // the offset to 200. The minimum afterwards makes the start win when
                            // the target is longer than the viewport: from 500 with length 600,
                            // the first step gives 700 and the second 500.
                            if (start + length > offset + visible) offset = start + length - visible;
                            return std::min(offset, start);
                        };
                        state.offset = {nearest(state.offset.x, origin.x, size.width, viewport.width),
                                        nearest(state.offset.y, origin.y, size.height, viewport.height)};
                    }
                    state.animation = asked.animation;
                    state.atEnd = false;
                }
            }
        }
    }
    // Counted before clamping, so a request past the end still counts as a move, while a
    // correction because the content shrank does not.
    if (state.offset != from) ++state.moves;
    state.offset =
        clampedOffset(state.offset, element.contentSize_, element.viewportSize_, scroll.horizontal, scroll.vertical);
    // Watchers are queued as actions of the tree instead of being called in the middle of the
    // evaluation. The offset is captured by value, and one that equals the last reported is not
    // told again.
    if (state.offset != state.reported) {
        state.reported = state.offset;
        if (const auto& watch = content[scrollWatchKey].action)
            tree_->actions_.push_back([watch, offset = state.offset] { (*watch)(offset); });
    }
    const ScrollMetrics metrics{state.offset.y, element.contentSize_.height, element.viewportSize_.height};
    // Compared after clamping, so the watcher gets the offset that is shown. The first metrics
    // have nothing before them and are stored without a call.
    if (state.metrics != metrics) {
        std::optional<ScrollMetrics> before = std::exchange(state.metrics, metrics);
        if (const auto& watch = content[scrollGeometryKey].action; watch && before)
            tree_->actions_.push_back([watch, old = *before, metrics] { (*watch)(old, metrics); });
    }
    // The flag is cleared as it is handled, so the end of an interaction is told once, and not at
    // all if the phase was already idle.
    if (state.interactionEnds) {
        state.interactionEnds = false;
        ScrollPhase before = std::exchange(state.phase, ScrollPhase::idle);
        if (const auto& watch = content[scrollPhaseKey].action; watch && before != ScrollPhase::idle)
            tree_->actions_.push_back([watch, before] { (*watch)(before, ScrollPhase::idle); });
    }
    element.scrollOffset_ = state.offset;
    element.scrollAnimation_ = state.animation;
    element.scrollMoves_ = state.moves;
    element.scrollAtEnd_ = state.atEnd;
    // Content built for another offset than the one it ends at is built again for it; otherwise
    // kept without telling the view: this evaluation already shows it.
    const double end = element.contentSize_.height - element.viewportSize_.height;
    // An infinite offset stood for the end, which can be put in numbers now that the content has a
    // size.
    const double built = builtAt && std::isinf(*builtAt) ? end : builtAt.value_or(0);
    // A grid builds half a viewport beyond what is in sight, so a difference of up to a quarter is
    // covered. With a viewport of 400, content built at 0 and shown at 80 is kept; shown at 150 it
    // is built again.
    const bool elsewhere = builtAt && std::abs(built - state.offset.y) > element.viewportSize_.height / 4;
    if (elsewhere) cell.write(state);
    else cell.value.set(state);
}

// Builds the cells of a grid row by row. Inside a vertical scroll view of finite height it builds
// just the rows near the offset and estimates the space of the others from the average row height
// measured so far; otherwise it builds every row.
void Evaluator::buildGrid(Element& element, const EnvironmentValues* content) {
    const auto& grid = std::get<GridContent>(element.node_->content);
    const GridColumns columns{grid.minimum, grid.maximum, grid.spacing, grid.columnCount};
    const double width = element.offered_.width;
    const std::size_t perRow = gridColumnCount(columns, width);
    // A width of 320 with 3 columns and a spacing of 10 gives (320 - 20) / 3 = 100, held between
    // minimum and maximum. The inner max keeps the bounds of the clamp in order if the maximum is
    // below the minimum. With no finite width to divide, the maximum is used if it is finite, else
    // the minimum.
    const double cellWidth =
        std::isfinite(width)
            ? std::clamp((width - grid.spacing * static_cast<double>(perRow - 1)) / static_cast<double>(perRow),
                         grid.minimum, std::max(grid.minimum, grid.maximum))
        : std::isfinite(grid.maximum) ? grid.maximum
                                      : grid.minimum;
    // Rounds up, so 10 cells at 3 per row make 4 rows. This needs at least one column per row.
    const std::size_t rowCount = (grid.count + perRow - 1) / perRow;
    // Set even if all rows are built this time, because the same subtree under another scroll view
    // would have to build a different set of rows.
    if (!building_.empty()) building_.back().kept->readsScroll = true;
    // A scroll view that does not scroll vertically enters its viewport as unbounded, so a grid in
    // it is built whole.
    const bool windowed = rowCount > 0 && !scrolls_.empty() && std::isfinite(scrolls_.back().viewport);

    ++depth_;
    offer_ = {cellWidth, unbounded};
    // The rows built, in order, each with its height.
    std::deque<std::pair<std::vector<Element*>, double>> built;
    auto buildRow = [&](std::size_t row) {
        std::vector<Element*> cells;
        double height = 0;
        // The last row may be short: with 10 cells at 3 per row, row 3 holds cell 9 alone.
        for (std::size_t i = row * perRow; i < std::min((row + 1) * perRow, grid.count); ++i) {
            View cell;
            {
                detail::CurrentEnvironment current(content);
                // The current environment is set only while the cell's view is made; the visit
                // below gets its environment as an argument.
                cell = grid.cell(i);
            }
            // The view is a local of the loop, while the elements built from it point to its node.
            storage_->keepAlive.push_back(cell);
            const auto& explicitID = cell.node().explicitID;
            // The index runs through the whole grid, not the row, so a cell keeps its state when
            // the number of columns or the rows built change.
            std::uint64_t identity = detail::mixIdentity(element.identity_, explicitID ? *explicitID : i);
            if (Element* made = visit(cell, &element, std::nullopt, identity, content, {})) {
                cells.push_back(made);
                height = std::max(height, idealSize(*made).height);
            }
        }
        return std::pair{std::move(cells), height};
    };
    // A row counts at least a point, so rows of nothing do not all get built.
    auto pitchOf = [&](double height) { return std::max(1.0, height) + grid.rowSpacing; };

    std::size_t first = 0, last = 0;  // the rows built: [first, last)
    detail::GridState kept;
    if (!windowed) {
        for (; last < rowCount; ++last) built.push_back(buildRow(last));
    } else {
        // Only the rows in sight are built, half a viewport more above and below. Where they lie
        // follows from the height of a row measured so far; the grid is taken to start at the top
        // of the content, which the margin above makes up for when something small comes first.
        ++scrollReads_;
        // A copy, because a scroll view inside a cell pushes onto scrolls_ and may move its
        // entries.
        const detail::ScrollContext scroll = scrolls_.back();
        const double margin = scroll.viewport / 2;
        auto& cell = detail::StateStore::cell<detail::GridState>(
            *place(detail::mixIdentity(element.identity_, detail::gridPart)), detail::GridState{});
        kept = cell.value.peek();
        // Nothing is measured the first time. The pitch is then 0, the anchor falls to row 0, and
        // the reach below covers the whole distance from the top.
        const double pitch = kept.rows > 0 ? kept.measured / kept.rows : 0;
        if (std::isinf(scroll.offset)) {
            // From the last row up, as far as the viewport and the margin above reach.
            first = last = rowCount;
            // With a viewport of 400, a margin of 200 and rows that take 50 each, the last 12 rows
            // are built.
            for (double height = 0; first > 0 && height < scroll.viewport + margin;) {
                built.push_front(buildRow(--first));
                height += pitchOf(built.front().second);
            }
        } else {
            // The row expected at the top of the viewport: an offset of 1000 with a pitch of 50
            // gives row 20. It is capped at the last row because the estimate may point past the
            // end.
            const std::size_t anchor =
                pitch > 0 ? std::min(rowCount - 1, static_cast<std::size_t>(std::max(0.0, scroll.offset) / pitch)) : 0;
            // The last term is the part of the offset the anchor row does not account for. An
            // offset of 1020 with a pitch of 50 leaves 20, so a viewport of 400 is built for 400 +
            // 200 + 20 = 620.
            const double reach = scroll.viewport + margin + std::max(0.0, scroll.offset - static_cast<double>(anchor) * pitch);
            first = last = anchor;
            for (double height = 0; last < rowCount && height < reach; ++last) {
                built.push_back(buildRow(last));
                height += pitchOf(built.back().second);
            }
            // The margin above is built backwards and put in front, which keeps the rows in order.
            for (double height = 0; first > 0 && height < margin;) {
                built.push_front(buildRow(--first));
                height += pitchOf(built.front().second);
            }
        }
        // The sum includes the spacing after each row, so measured / rows is the distance from one
        // row to the next. Halving both numbers further down leaves this average as it is.
        for (const auto& row : built) kept.measured += pitchOf(row.second);
        kept.rows += static_cast<double>(built.size());
        // Recent rows weigh more than those of long ago.
        if (kept.rows > 10'000) kept = {kept.measured / 2, kept.rows / 2};
        // Kept without telling the view: only the next evaluation reads it.
        cell.value.set(kept);
    }
    --depth_;
    auto& children = scratch(childLists_);
    for (const auto& row : built) children.insert(children.end(), row.first.begin(), row.first.end());
    setChildren(element, children);
    element.gridColumns_ = perRow;
    // The rows not built at the height of a row measured, less the spacing between them and those built.
    const double pitch = kept.rows > 0 ? kept.measured / kept.rows : 0;
    // Sixteen rows left out at a pitch of 50 with a spacing of 10 take 800 - 10 = 790, as the last
    // spacing lies between them and the first row built. A grid built whole has nothing left out
    // on either side, so both values are 0.
    element.gridLead_ = first > 0 ? static_cast<double>(first) * pitch - grid.rowSpacing : 0;
    element.gridRest_ = last < rowCount ? static_cast<double>(rowCount - last) * pitch - grid.rowSpacing : 0;
}

// Foretells the offset that content should be built for, since placeScroll can settle it only
// after the build. An anchor at the bottom not yet applied, an offset within half a point of the
// last known end, or a pending request for the bottom edge give the end. Content of 1000 in a
// container of 400 counts as at the end from 599.5 on.
double Evaluator::buildingOffset(const detail::ScrollState& state, const EnvironmentValues& content) const {
    if (!state.placed)
        if (const auto& anchor = content[scrollAnchorKey]; anchor && anchor->y >= 1) return unbounded;
    // At the end of its content it stays built there, whatever came at the end since.
    if (const auto& last = state.metrics;
        last && last->content > last->container && state.offset.y >= last->content - last->container - 0.5)
        return unbounded;
    if (const auto& position = content[scrollBindingKey].position) {
        const ScrollPosition asked = position->get();
        if (asked.request != state.applied && asked.edge == ScrollEdge::bottom) return unbounded;
    }
    // Other pending requests are not foreseen. The content is built for the present offset, and
    // placeScroll has it built again if the result lies too far away.
    return state.offset.y;
}

// The size the page reported for an element, or empty if there is none. A new cell starts with the
// last size the store has for the identity.
std::optional<Size> Evaluator::reportedSize(const Element& element) {
    const std::uint64_t identity = detail::mixIdentity(element.identity_, detail::reportPart);
    return detail::StateStore::cell<std::optional<Size>>(*place(identity), store_.lastReportedSize(identity)).read();
}

// Makes the content from a size, which is the reported one if there is one and the offered one
// until then. The body is offered that same size, so what it was told and what it is laid out in
// agree. If the body is empty the element has no children.
void Evaluator::buildReader(Element& element, const EnvironmentValues* content) {
    const auto& reader = std::get<ReaderContent>(element.node_->content);
    Size size = reportedSize(element).value_or(element.offered_);
    View body;
    {
        detail::CurrentEnvironment current(content);
        body = reader.content(size);
    }
    storage_->keepAlive.push_back(body);
    offer_ = size;
    if (Element* built = visit(body, &element, std::nullopt, detail::mixIdentity(element.identity_, detail::bodyPart),
                               content, {}))
        setChildren(element, std::span<Element* const>(&built, 1));
}

void Evaluator::placeByLayout(Element& element, const EnvironmentValues* content) {
    // The page's width for the container, once it reports one, is the proposal.
    if (const std::optional<Size> reported = reportedSize(element)) element.offered_.width = reported->width;
    // Children are built at their ideal sizes; the sizes the page drew them at replace the estimates.
    offer_ = {unbounded, unbounded};
    visitChildren(element, content);
    // Done after the children are built and before anything above asks for their sizes. A child
    // without a report keeps its estimate.
    for (Element* child : element.children_)
        if (const std::optional<Size> drawn = reportedSize(*child)) child->ideal_ = *drawn;
}

// Compares the current size with the one kept from the last evaluation that saw a change, and
// queues the watchers if they differ. The kept size has a place apart from the reported one, as it
// records what watchers already know.
void Evaluator::noteSize(Element& element) {
    Size size = reportedSize(element).value_or(idealSize(element));
    auto& last = detail::StateStore::cell<std::optional<Size>>(
        *place(detail::mixIdentity(element.identity_, detail::sizePart)), std::nullopt);
    std::optional<Size> before = last.value.peek();
    if (before == size) return;
    // Kept without telling the view: only the watchers hear of it, and not of the first size.
    last.value.set(size);
    if (!before) return;
    // The action and the size are captured by value, so the queued call does not depend on the
    // element.
    for (auto* watch : element.modifiersOf<mod::SizeChange>())
        if (watch->action) tree_->actions_.push_back([action = watch->action, size] { action(size); });
}

// Builds what lies inside an element, by kind. visit() has set offer_ to the size inside the
// modifiers and restores it afterwards, so the cases here may change it freely. Kinds without a
// case ignore `content`, which may be null for them.
void Evaluator::visitContent(Element& element, const EnvironmentValues* content) {
    const ViewNode& node = *element.node_;
    switch (node.kind) {
    case NodeKind::stack:
        if (std::get<StackContent>(node.content).layout) {
            placeByLayout(element, content);
            break;
        }
        visitChildren(element, content);
        break;
    case NodeKind::group: visitChildren(element, content); break;
    case NodeKind::menu: {
        // A menu's items are drawn in the menu's own colours, whatever colour its title takes from
        // around it: a dimmed title does not make its items look disabled.
        const EnvironmentValues* items = content;
        if (content->foregroundColor) {
            EnvironmentValues plain = *content;
            plain.foregroundColor.reset();
            items = keep(std::move(plain));
        }
        // A labelled menu's first child is its title.
        visitChildren(element, items, std::get<MenuContent>(node.content).hasLabel ? content : nullptr);
        break;
    }
    case NodeKind::scrollView: {
        const auto& axes = std::get<ScrollContent>(node.content);
        auto& cell = detail::StateStore::cell<detail::ScrollState>(
            *place(detail::mixIdentity(element.identity_, detail::scrollPart)), detail::ScrollState{});
        // Only the vertical offset decides which rows a grid builds, so content that scrolls
        // sideways alone is treated as being at 0.
        const double offset = axes.vertical ? buildingOffset(cell.value.peek(), *content) : 0;
        scrolls_.push_back({offset, axes.vertical ? element.offered_.height : unbounded});
        // Along an axis that scrolls the content may be as long as it likes; across it the content
        // is bound by the size offered.
        offer_ = {axes.horizontal ? unbounded : element.offered_.width, axes.vertical ? unbounded : element.offered_.height};
        // Remembered to see whether anything inside was built for a certain offset. If nothing
        // was, placeScroll gets no offset and does not ask for another build.
        const std::size_t reads = scrollReads_;
        visitChildren(element, content);
        scrolls_.pop_back();
        placeScroll(element, *content, scrollReads_ != reads ? std::optional<double>(offset) : std::nullopt);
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
        // The pressed state has its own place under the button's identity, so it outlives the
        // element. The style makes the body from the first child, which has to exist.
        auto& pressed = detail::StateStore::cell<bool>(*place(detail::mixIdentity(element.identity_, detail::pressPart)), false);
        element.pressed_ = pressed.read();
        const auto& button = std::get<ButtonContent>(node.content);
        View body = buttonStyle(*content).makeBody({node.children.front(), element.pressed_, button.role});
        storage_->keepAlive.push_back(body);
        if (Element* built = visit(body, &element, std::nullopt, detail::mixIdentity(element.identity_, detail::labelPart),
                                   content, {}))
            setChildren(element, std::span<Element* const>(&built, 1));
        break;
    }
    case NodeKind::textField: {
        const auto& field = std::get<TextFieldContent>(node.content);
        // Listed so that a later evaluation can check the bindings of the fields without visiting
        // the subtree.
        if (!building_.empty()) building_.back().kept->fields.push_back(&element);
        // The text as of now. visitComponent compares it with the binding before it takes over a
        // subtree, so a changed text leads to a new build.
        element.fieldText_ = field.text->get();
        if (const auto& focus = (*content)[focusBindingKey].isFocused; focus && focus->get())
            tree_->focusRequest = element.identity_;
        break;
    }
    case NodeKind::native: {
        const auto& native = std::get<NativeContent>(node.content);
        // The update below has to run in each evaluation, so a subtree with a native view in it
        // must not be taken over unvisited.
        if (!building_.empty()) building_.back().kept->evaluatedEveryTime = true;
        element.holdsNative_ = true;
        auto& record = store_.native(element.identity_);
        record.pass = pass_;
        // The view is made once per identity and kept in the store, which lets it outlast the
        // element. If none was made, the next evaluation tries again.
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

// Runs or reuses a component's body and shows it in the component's place. Components that may be
// skipped when equal have two caches: the body, reused while the value and its environment are
// equal, and the elements built from it, reused if they also still fit. Others run and visit their
// body each time.
Element* Evaluator::visitComponent(const View& view, Element* parent, std::optional<std::size_t> parentIndex,
                                   std::uint64_t identity, const EnvironmentValues* environment,
                                   const std::vector<const ViewNode*>& wrappers) {
    const ViewNode& node = view.node();
    auto holder = std::get<ComponentContent>(node.content).holder;
    // The type is mixed into the identity, so a component of another type at the same place starts
    // with its own state.
    std::uint64_t componentIdentity = detail::mixIdentity(identity, holder->type().hash);
    // One value shown in two places gets a copy for the second, so each place has its own state.
    // (A value's place may lie in a kept subtree taken over, unvisited: any other place counts.)
    if (holder->pass != 0 && holder->identity != componentIdentity) {
        holder = holder->type().clone(*holder);
        // The copy belongs to no view the caller holds, so it is wrapped in a node that the
        // storage keeps alive.
        storage_->keepAlive.push_back(View(std::make_shared<const ViewNode>(ViewNode{
            NodeKind::component, ComponentContent{holder}, {}, {}, std::nullopt, {}})));
    }
    // A copy: visiting the body adds places, which may move the store's own.
    const std::shared_ptr<detail::ComponentStates> states = place(componentIdentity);
    const EnvironmentValues* bodyEnvironment = inside(node, wrappers, environment);
    View body;
    const detail::BodyCache* cache = holder->skipsEqual ? states->body.get() : nullptr;
    // The type is compared before `equal` is called, which expects two values of the same type. A
    // type without `equal` is reused only for the very same holder.
    const bool reused =
        cache && !cache->stale && cache->holder->type().hash == holder->type().hash &&
        (cache->holder == holder || (holder->type().equal && holder->type().equal(*cache->holder, *holder))) &&
        sameEnvironment(cache->environment, bodyEnvironment);
    if (reused) {
        // The value shown last stays: the body it built may hold its address.
        holder = cache->holder;
        body = cache->body;
    } else {
        // Lists the components whose bodies run in this evaluation; reused ones do not appear.
        tree_->bodies_.push_back(&holder->type());
    }
    // Comes after the choice above, so these marks go to the holder actually shown, which for a
    // reused body is the cached one. They have to be set before the body runs.
    holder->pass = pass_;
    holder->identity = componentIdentity;
    holder->states = states;
    noteHolder(*holder);

    if (!reused) {
        if (holder->skipsEqual) {
            // The new cache is filled completely before it replaces the old one, so reads made by
            // this run are gathered apart from those of the run before.
            auto fresh = std::make_unique<detail::BodyCache>();
            BodyReads reads(states->changed, fresh->observations);
            {
                // Tracks the run of the body alone. What is read while its elements are built is
                // tracked apart, in buildKept, so a change there can leave the body in use.
                rt::TrackReads tracking(reads);
                detail::CurrentEnvironment current(bodyEnvironment);
                detail::ComponentScope running(*holder);
                body = holder->type().body(*holder);
            }
            fresh->holder = holder;
            fresh->environment = shared(bodyEnvironment);
            fresh->body = body;
            // The old elements came from the old body. They are handed to the store first, since
            // replacing the cache would drop them.
            if (states->body && states->body->subtree) store_.lost(states->body->subtree);
            states->body = std::move(fresh);
        } else {
            detail::CurrentEnvironment current(bodyEnvironment);
            detail::ComponentScope running(*holder);
            body = holder->type().body(*holder);
        }
    }

    std::vector<const ViewNode*> outer;
    // A component has no element, so its modifiers and id travel to the root of its body as a
    // wrapper. Its own node goes in front because the list runs from the innermost outwards.
    if (!node.modifiers.empty() || node.explicitID) {
        outer.reserve(wrappers.size() + 1);
        outer.push_back(&node);
        outer.insert(outer.end(), wrappers.begin(), wrappers.end());
    }
    const std::vector<const ViewNode*>& bodyWrappers = outer.empty() ? wrappers : outer;
    const std::uint64_t bodyIdentity = detail::mixIdentity(componentIdentity, detail::bodyPart);
    if (!holder->skipsEqual) {
        // The holder at this place may have been one that is skipped when equal; what was cached
        // for it is of no use any more.
        if (states->body) {
            if (states->body->subtree) store_.lost(states->body->subtree);
            states->body.reset();
        }
        storage_->keepAlive.push_back(body);
        // The environment passed on is the one around the component, not bodyEnvironment: the root
        // element applies the wrappers' modifiers itself in inside(), and they would otherwise be
        // applied twice.
        return visit(body, parent, parentIndex, bodyIdentity, environment, bodyWrappers);
    }
    // A component skipped while equal shows the elements its body built last while they still fit.
    if (reused) {
        const detail::BodyCache& kept = *states->body;
        if (kept.subtree && !kept.subtreeStale && stillFits(*kept.subtree, environment, bodyWrappers) &&
            std::all_of(kept.subtree->fields.begin(), kept.subtree->fields.end(), [](const Element* field) {
                return std::get<TextFieldContent>(field->node().content).text->get() == field->fieldText();
            }))
            return takeOver(kept.subtree, parent, parentIndex, bodyWrappers);
    }
    // Reached with a new body, and also with a reused one whose elements are missing, out of date
    // or do not fit here.
    return buildKept(body, states, parent, parentIndex, bodyIdentity, environment, bodyWrappers);
}

}  // namespace vexo::ui
