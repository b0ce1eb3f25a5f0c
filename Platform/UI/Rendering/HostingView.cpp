// Hosting views: evaluation on demand, read tracking, visibility, and events by identity.

#include "UI/HostingView.h"

#include "UI/OpenURL.h"

#include "Evaluator.h"
#include "Identity.h"
#include "StateStore.h"
#include "UI/Focus.h"
#include "UI/Gestures.h"
#include "UI/Html.h"
#include "UI/Layout.h"
#include "UI/ModifierKeys.h"
#include "UI/Scrolling.h"
#include "UI/SystemSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

namespace vexo::ui {

namespace {

// Every hosting view, so State members reached outside a body find their component's value.
std::vector<const HostingView*>& liveViews() {
    // A static inside the function is built on first use, so a hosting view created while other
    // globals are still being set up finds the list ready. Nothing locks the list: views are
    // created, destroyed and searched on one thread.
    static std::vector<const HostingView*> views;
    return views;
}

// Subscribes to every observable read during an evaluation, once each.
class ReadCollector final : public rt::ReadTracker {
public:
    explicit ReadCollector(std::function<void()> changed) : changed_(std::move(changed)) {}

    void didRead(rt::ObservableBase& observable) override {
        // The insert reports true just for the first read of an observable, so one that a body
        // reads ten times gives one subscription, and one change calls the callback once.
        if (seen_.insert(&observable).second) offs.push_back(observable.onChange(changed_));
    }

    std::vector<rt::Off> offs;

private:
    std::function<void()> changed_;
    std::unordered_set<const rt::ObservableBase*> seen_;
};

// The action of the first enabled button within `element` (itself included) when `element`
// carries a shortcut of `press`; nothing otherwise.
std::function<void()> shortcutButton(const Element& element, const KeyPress& press) {
    for (auto* shortcut : element.modifiersOf<mod::Shortcut>()) {
        // Key and modifiers must both be equal, so a press with an extra modifier held does not
        // match a shortcut declared without it.
        if (shortcut->shortcut.key != press.key || shortcut->shortcut.modifiers != press.modifiers) continue;
        const Element* button = nullptr;
        // Searches depth first, an element before its children, and stops at the first hit. A
        // disabled button is passed over, but its children are still searched. Layers, such as
        // overlays, are not entered.
        std::function<void(const Element&)> findButton = [&](const Element& inner) {
            if (button) return;
            if (inner.kind() == NodeKind::button && inner.environment().isEnabled) button = &inner;
            for (const Element* child : inner.children()) findButton(*child);
        };
        findButton(element);
        // The action is returned as a copy, so the caller can run it after the tree has been
        // replaced. When no enabled button is found, the loop goes on to the next matching
        // shortcut of the element.
        if (button) return std::get<ButtonContent>(button->node().content).action;
    }
    return {};
}

// The first shortcut button of `press` anywhere within `element`.
std::function<void()> shortcutButtonWithin(const Element& element, const KeyPress& press) {
    // The element's own shortcut comes before those of its children, and earlier children before
    // later ones. A button with an empty action counts as no match here, so the search goes on.
    if (std::function<void()> action = shortcutButton(element, press)) return action;
    for (const Element* child : element.children())
        if (std::function<void()> action = shortcutButtonWithin(*child, press)) return action;
    return {};
}

}  // namespace

// The store's callback holds the view by plain pointer and first checks the weak token, which can
// no longer be locked once token_ is destroyed. The initializer reads token_, so token_ must be
// declared before store_ in the class.
HostingView::HostingView(View root)
    : root_(std::move(root)),
      store_(std::make_unique<detail::StateStore>([weak = std::weak_ptr<Token>(token_), this] {
          if (weak.lock()) setNeedsUpdate();
      })) {
    liveViews().push_back(this);
}

HostingView::~HostingView() {
    // The view leaves the list before anything else is taken down, so findLiveHolder cannot meet
    // it half destroyed. The subscriptions are cancelled next, because their callbacks hold the
    // view by plain pointer.
    std::erase(liveViews(), this);
    for (auto& off : subscriptions_) off();
}

namespace detail {

// Finds the component whose memory contains the address, which is how a State member can be traced
// to its owner. The range is half open: a component of 48 bytes at 1000 owns 1000 to 1047, and
// 1048 belongs to whatever follows. Views without a tree are skipped, and null means that no live
// component holds the address.
ComponentHolderBase* findLiveHolder(const void* address) {
    const char* byte = static_cast<const char*>(address);
    for (const HostingView* view : liveViews()) {
        const RenderedTree* tree = view->currentTree();
        if (!tree) continue;
        if (ComponentHolderBase* holder = tree->findHolder([byte](const ComponentHolderBase& candidate) {
                const char* base = static_cast<const char*>(candidate.type().address(candidate));
                return byte >= base && byte < base + candidate.type().size;
            }))
            return holder;
    }
    return nullptr;
}

}  // namespace detail

void HostingView::setRootView(View root) {
    root_ = std::move(root);
    setNeedsUpdate();
}

std::optional<Size> HostingView::intrinsicContentSize() const {
    if (sizing_ != Sizing::intrinsicContentSize) return std::nullopt;
    // Measuring needs an up-to-date tree, so this const method may run an update, with its
    // observers and actions. Empty content measures as a zero size, which callers can tell from
    // the nullopt of a view that has no intrinsic size.
    const RenderedTree& current = const_cast<HostingView*>(this)->tree();
    if (!current.root()) return Size{};
    return idealSize(*current.root());
}

void HostingView::setBaseEnvironment(std::optional<EnvironmentValues> values) {
    baseOverride_ = std::move(values);
    setNeedsUpdate();
}

void HostingView::setNeedsUpdate() {
    // The animation is recorded even when the view is already dirty: a later animated change
    // replaces an earlier one, and a change without animation leaves the recorded one in place.
    if (auto animation = currentAnimation()) pendingAnimation_ = animation;
    bool was = dirty_;
    dirty_ = true;
    // Observers hear just the step from clean to dirty. Five changes before the next update fire
    // them once, and the update's clearing of dirty_ arms them again.
    if (!was) needsUpdateObservers_.fire();
}

rt::Off HostingView::onNeedsUpdate(std::function<void()> observer) {
    return needsUpdateObservers_.add(std::move(observer));
}

rt::Off HostingView::onUpdate(std::function<void()> observer) {
    return updateObservers_.add(std::move(observer));
}

std::shared_ptr<const EnvironmentValues> HostingView::baseEnvironment() {
    if (baseOverride_) return std::make_shared<const EnvironmentValues>(*baseOverride_);
    auto& display = AccessibilityDisplay::shared();
    ColorTraits traits(effectiveAppearance(), display.increaseContrast());
    auto values = std::make_shared<EnvironmentValues>();
    values->colorScheme = traits.isDark ? ColorScheme::dark : ColorScheme::light;
    values->colorSchemeContrast = traits.increasedContrast ? ColorSchemeContrast::increased : ColorSchemeContrast::standard;
    values->accessibilityReduceMotion = display.reduceMotion();
    return values;
}

void HostingView::update() {
    // A call made while an evaluation is running returns at once, as does a call on a clean view
    // that has a tree. The flag is cleared before evaluating, not after, so a change made during
    // the evaluation marks the view dirty again and is picked up by the next round.
    if (updating_ || (!dirty_ && tree_)) return;
    updating_ = true;
    dirty_ = false;
    ++pass_;
    ++evaluations_;
    auto transaction = std::exchange(pendingAnimation_, std::nullopt);
    retired_.reset();

    // The subscriptions end before this view does (its destructor cancels them), so the
    // callback may hold the view itself.
    ReadCollector collector([this] { setNeedsUpdate(); });
    RenderedTree next;
    {
        rt::TrackReads tracking(collector);
        // The frame bounds the content where it is set; an empty axis leaves it unbounded.
        constexpr double unbounded = std::numeric_limits<double>::infinity();
        Size frameSize = frame().size;
        // A frame of 320 by 0 offers 320 by infinity, so the content wraps to the width and takes
        // whatever height it needs.
        Size offered{frameSize.width > 0 ? frameSize.width : unbounded, frameSize.height > 0 ? frameSize.height : unbounded};
        next = Evaluator(*store_, pass_, this).evaluate(root_, baseEnvironment(), tree_ ? &*tree_ : nullptr, offered);
    }
    next.transaction = transaction;
    // The new subscriptions were made while evaluating, before the old ones end here, so there is
    // no gap in which a change could go unheard. A change during the overlap may call
    // setNeedsUpdate twice, which does no more than one call.
    auto previousSubscriptions = std::exchange(subscriptions_, std::move(collector.offs));
    for (auto& off : previousSubscriptions) off();
    store_->sweep(pass_);

    if (tree_) {
        changes_ = diff(*tree_, next);
    } else {
        changes_.clear();
        // The first tree counts as one insertion of its root. The walk below goes through
        // everything inside an inserted element, so this one change is enough to reach the appear
        // actions of the whole tree.
        if (next.root()) changes_.push_back({Change::Kind::inserted, next.root()->identity(), next.root()});
    }
    // An element's identity tells its place, so what came and went is what the diff inserted and
    // removed, with everything inside.
    std::vector<std::function<void()>> actions;
    std::unordered_set<std::uint64_t> gone;
    // Actions are collected here and run at the end. At this point tree_ is still the old tree and
    // updating_ is set, so an action that asked for the tree now would see the old one.
    std::function<void(const Element&)> leave = [&](const Element& element) {
        gone.insert(element.identity());
        for (auto* disappear : element.modifiersOf<mod::Disappear>()) actions.push_back(disappear->action);
        for (const Element* child : element.children()) leave(*child);
        for (const auto& layer : element.layers()) leave(*layer.root);
    };
    for (const Change& change : changes_)
        if (change.kind == Change::Kind::removed) leave(*change.element);
    // The walk over inserted elements serves appear actions alone and is skipped when the new tree
    // has none. The walk over removed ones cannot be skipped, since it also fills the set that
    // clears hover and focus below.
    const bool appears = next.anyHas<mod::Appear>();
    std::function<void(const Element&)> enter = [&](const Element& element) {
        for (auto* appear : element.modifiersOf<mod::Appear>()) actions.push_back(appear->action);
        for (const Element* child : element.children()) enter(*child);
        for (const auto& layer : element.layers()) enter(*layer.root);
    };
    if (appears)
        for (const Change& change : changes_)
            if (change.kind == Change::Kind::inserted) enter(*change.element);
    for (auto& action : next.takeActions()) actions.push_back(std::move(action));
    // The replaced tree is kept until the next update starts, because the removed entries of
    // changes_ refer to its elements.
    retired_ = std::move(tree_);
    tree_ = std::move(next);
    // Hover targets that left the tree are dropped without a call of their hover action, and later
    // pointer moves no longer compare against them.
    std::erase_if(hovered_, [&gone](const HoverTarget& target) { return gone.count(target.identity) > 0; });
    if (focused_ && gone.count(*focused_)) focused_.reset();
    std::optional<std::uint64_t> focusRequest = tree_->focusRequest;
    // Cleared before observers and actions run, so that they can bring the view up to date
    // themselves. The requested focus is queued last, after the disappear, appear and other
    // collected actions, and is copied because one of those may replace the tree.
    updating_ = false;
    if (focusRequest && focusRequest != focused_) actions.push_back([this, focusRequest] { focus(focusRequest); });

    // Observers hear of this update before any action runs: an action may bring the view up to
    // date again at once (taking the focus does), and a host that sends each update as a patch
    // must have sent this one before that one.
    updateObservers_.fire();
    for (auto& action : actions)
        if (action) action();
}

const RenderedTree& HostingView::tree() {
    // One update may leave the view dirty again, for instance when an appear action changes state,
    // so updates repeat until it is clean. The limit of 16 rounds ends the loop for content that
    // changes state on each update; the tree returned then is the latest one, though still marked
    // dirty.
    for (int round = 0; round < 16 && (dirty_ || !tree_); ++round) update();
    return *tree_;
}

void HostingView::updateVisibility() {
    bool shown = window() != nullptr && !isHiddenOrHasHiddenAncestor();
    visibility_->isShown_.set(shown);
}

void HostingView::viewDidMoveToWindow() {
    updateVisibility();
    // Another window can bring another appearance, and the base environment takes its colour
    // scheme from that. With an override in place the environment does not depend on the window,
    // so no evaluation is needed.
    if (!baseOverride_) setNeedsUpdate();
}

void HostingView::viewDidHide() { updateVisibility(); }

void HostingView::viewDidUnhide() { updateVisibility(); }

void HostingView::layout() {
    // The evaluation depends on the frame's size and not on its position, so moving the view
    // without resizing it costs no update.
    if (frame().size == laidOutSize_) return;
    laidOutSize_ = frame().size;
    setNeedsUpdate();
}

void HostingView::viewDidChangeEffectiveAppearance() {
    if (!baseOverride_) setNeedsUpdate();
}

const Element* HostingView::element(std::uint64_t identity) { return tree().find(identity); }

bool HostingView::hittable(const Element& element) const {
    std::size_t from = 0;
    for (const Element* current = &element; current; current = current->parent()) {
        for (std::size_t i = from; i < current->modifierCount(); ++i) {
            if (auto* hits = std::get_if<mod::HitTesting>(&current->modifier(i)); hits && !hits->allowed) return false;
        }
        // Modifiers are stored from the inside out, and a layer is wrapped just by those after the
        // one that attached it. For an overlay attached at index 2 of a parent with five
        // modifiers, the walk goes on at 3 and 4; a modifier at 0 or 1 concerns the content and
        // not the overlay. An ordinary child starts at 0, as all its parent's modifiers surround
        // it. The other walks by modifier index in these methods follow the same rule.
        from = current->parentModifierIndex() ? *current->parentModifierIndex() + 1 : 0;
    }
    return true;
}

// Lists the hover modifiers around a point, innermost first. The starting index holds for the
// first element alone. Targets are kept as identity and index, not as pointers, so they can be
// compared after the tree has been replaced.
std::vector<HostingView::HoverTarget> HostingView::hoverTargets(const Element& element, std::size_t fromModifier) const {
    std::vector<HoverTarget> targets;
    std::size_t from = fromModifier;
    for (const Element* current = &element; current; current = current->parent()) {
        for (std::size_t i = from; i < current->modifierCount(); ++i)
            if (std::holds_alternative<mod::Hover>(current->modifier(i))) targets.push_back({current->identity(), i});
        from = current->parentModifierIndex() ? *current->parentModifierIndex() + 1 : 0;
    }
    return targets;
}

void HostingView::setPointer(std::optional<std::uint64_t> identity, std::size_t fromModifier) {
    std::vector<HoverTarget> targets;
    if (identity)
        if (const Element* target = element(*identity); target && hittable(*target))
            targets = hoverTargets(*target, fromModifier);
    // Actions are looked up before the first one runs, because running one may replace the tree.
    // Going from targets A and B to B and C calls A with false, then C with true, and leaves B
    // alone. With no identity, or one that cannot be hit, all the old targets are left.
    std::vector<std::pair<std::function<void(bool)>, bool>> calls;
    auto actionOf = [this](const HoverTarget& target) -> std::function<void(bool)> {
        const Element* found = tree_->find(target.identity);
        if (!found || target.index >= found->modifierCount()) return {};
        auto* hover = std::get_if<mod::Hover>(&found->modifier(target.index));
        return hover ? hover->action : nullptr;
    };
    for (const auto& old : hovered_)
        if (std::find(targets.begin(), targets.end(), old) == targets.end()) calls.emplace_back(actionOf(old), false);
    for (const auto& target : targets)
        if (std::find(hovered_.begin(), hovered_.end(), target) == hovered_.end())
            calls.emplace_back(actionOf(target), true);
    // Stored before the calls, so an action that moves the pointer again compares against the new
    // targets.
    hovered_ = std::move(targets);
    for (auto& [action, inside] : calls)
        if (action) action(inside);
}

const Element* HostingView::buttonAround(const Element& element) const {
    for (const Element* current = &element; current; current = current->parent()) {
        if (current->kind() == NodeKind::button) return current;
        // Reaching the root of a layer ends the search: an overlay on a button is not part of its
        // label. The kind is tested first, so a button that is itself a layer's root is still
        // found.
        if (current->parentModifierIndex()) return nullptr;
    }
    return nullptr;
}

bool HostingView::tap(std::uint64_t identity, int count, Point location) {
    const Element* target = element(identity);
    if (!target || !hittable(*target)) return false;
    std::function<void()> action;
    std::size_t from = 0;
    for (const Element* current = target; current && !action; current = current->parent()) {
        // A nonzero start means the walk came out of a layer attached to this element, so a tap on
        // a button's overlay does not press the button. A double tap passes buttons by and looks
        // for tap modifiers. A single tap on a disabled button ends with false instead of reaching
        // a tap action around it.
        if (from == 0 && current->kind() == NodeKind::button && count == 1) {
            if (current->environment().isEnabled) action = std::get<ButtonContent>(current->node().content).action;
            else return false;
            break;
        }
        for (std::size_t i = from; i < current->modifierCount() && !action; ++i) {
            auto* tap = std::get_if<mod::Tap>(&current->modifier(i));
            if (!tap || tap->count != count || !current->environmentAt(i).isEnabled) continue;
            if (tap->located) action = [located = tap->located, location] { located(location); };
            else action = tap->action;
        }
        from = current->parentModifierIndex() ? *current->parentModifierIndex() + 1 : 0;
    }
    if (!action) return false;
    action();
    return true;
}

bool HostingView::pressDown(std::uint64_t identity) {
    const Element* target = element(identity);
    if (!target || !hittable(*target)) return false;
    const Element* button = buttonAround(*target);
    if (!button || !button->environment().isEnabled) return false;
    // The pressed state lives in a store cell whose key is derived from the button's identity and
    // pressPart, apart from the scroll and size cells derived in the same way. If no such cell
    // exists, the press is not taken.
    auto* pressed = store_->existingCell<bool>(detail::mixIdentity(button->identity(), detail::pressPart));
    if (!pressed) return false;
    pressed->write(true);
    return true;
}

bool HostingView::pressUp(std::uint64_t identity, bool inside) {
    const Element* target = element(identity);
    if (!target) return false;
    const Element* button = buttonAround(*target);
    if (!button) return false;
    auto* pressed = store_->existingCell<bool>(detail::mixIdentity(button->identity(), detail::pressPart));
    // A release counts just after a press that set the cell. Hit testing is not asked again, and a
    // button disabled in between still gets its cell cleared, so it cannot stay drawn as pressed;
    // its action then does not run.
    if (!pressed || !pressed->value.peek()) return false;
    // Action and enabled state are read before the write, so nothing after it needs the element.
    auto action = std::get<ButtonContent>(button->node().content).action;
    bool enabled = button->environment().isEnabled;
    pressed->write(false);
    if (inside && enabled && action) action();
    return true;
}

bool HostingView::scroll(std::uint64_t identity, Point offset, std::optional<bool> atEnd) {
    const Element* target = element(identity);
    while (target && target->kind() != NodeKind::scrollView) target = target->parent();
    if (!target || !hittable(*target)) return false;
    auto* cell = store_->existingCell<detail::ScrollState>(detail::mixIdentity(target->identity(), detail::scrollPart));
    if (!cell) return false;
    const auto& axes = std::get<ScrollContent>(target->node().content);
    const Point to = clampedOffset(offset, target->contentSize(), target->viewportSize(), axes.horizontal, axes.vertical);
    const double end = target->contentSize().height - target->viewportSize().height;
    // With content 1000 high in a viewport of 400 the end is 600, and an offset of 599.6 counts as
    // the end while 599 does not. The half point absorbs rounding. Content that fits its viewport
    // is never at its end by this measure, but a value given by the caller takes precedence.
    const bool shownEnd = atEnd.value_or(end > 0 && to.y >= end - 0.5);
    // Where it is already (the page telling of the offset it was drawn at) is no move; whether the
    // front shows its end is still kept, for the drawings after.
    if (to == cell->value.peek().offset) {
        if (cell->value.peek().atEnd != shownEnd) {
            detail::ScrollState state = cell->value.peek();
            state.atEnd = shownEnd;
            cell->write(state);
        }
        return true;
    }
    // A move outside a user scroll starts one, which tells the phase watcher. That call rewrites
    // the cell, so the state is read again afterwards; a copy taken earlier would put the old
    // phase back.
    if (!isUserScrolling(cell->value.peek().phase)) setScrollPhase(target->identity(), ScrollPhase::interacting);
    detail::ScrollState state = cell->value.peek();
    state.offset = to;
    state.atEnd = shownEnd;
    // A move by the user ends any scroll animation still recorded, so the next drawing does not
    // animate towards the new offset.
    state.animation.reset();
    state.interactionEnds = state.phase == ScrollPhase::interacting;
    cell->write(state);
    return true;
}

bool HostingView::setScrollPhase(std::uint64_t identity, ScrollPhase phase) {
    const Element* target = element(identity);
    while (target && target->kind() != NodeKind::scrollView) target = target->parent();
    if (!target) return false;
    auto* cell = store_->existingCell<detail::ScrollState>(detail::mixIdentity(target->identity(), detail::scrollPart));
    if (!cell) return false;
    detail::ScrollState state = cell->value.peek();
    const ScrollPhase before = std::exchange(state.phase, phase);
    state.interactionEnds = false;
    // Kept without an update: the phase changes nothing drawn, only what the watchers do.
    cell->value.set(state);
    // The watcher hears changes of phase, not repeats. The stored state is rewritten either way,
    // because interactionEnds must be cleared even when the phase stays the same.
    if (before == phase) return true;
    if (auto watch = target->environment()[scrollPhaseKey].action) (*watch)(before, phase);
    return true;
}

bool HostingView::type(std::uint64_t identity, const std::string& text) {
    const Element* field = element(identity);
    if (!field || field->kind() != NodeKind::textField || !field->environment().isEnabled) return false;
    // Held: taking the focus may draw the view anew, which frees the element.
    const auto binding = std::get<TextFieldContent>(field->node().content).text;
    if (focused_ != identity) focus(identity);
    // The text is read after the focus has been taken, so whatever the focus change did to it is
    // kept. New text goes at the end of the field's text.
    binding->set(binding->get() + text);
    return true;
}

bool HostingView::focus(std::optional<std::uint64_t> identity) {
    const RenderedTree& current = tree();
    const Element* field = identity ? current.find(*identity) : nullptr;
    if (identity && (!field || field->kind() != NodeKind::textField || !field->environment().isEnabled)) return false;
    if (focused_ == identity) return true;
    // Both bindings are fetched before either is written, since a write may lead to a new tree.
    // The shared pointers keep them alive until both writes are done.
    auto bindingOf = [&current](std::optional<std::uint64_t> of) -> std::shared_ptr<const Binding<bool>> {
        const Element* element = of ? current.find(*of) : nullptr;
        return element ? element->environment()[focusBindingKey].isFocused : nullptr;
    };
    auto losing = bindingOf(focused_);
    auto taking = bindingOf(identity);
    // Set before the bindings are written, so code that reacts to them and asks for the same focus
    // again returns early. Fields sharing one binding object skip the false, which would otherwise
    // flicker before the true.
    focused_ = identity;
    if (losing && losing != taking) losing->set(false);
    if (taking) taking->set(true);
    return true;
}

void HostingView::reportSize(std::uint64_t identity, Size size) {
    const std::uint64_t place = detail::mixIdentity(identity, detail::reportPart);
    store_->noteReportedSize(place, size);
    if (auto* cell = store_->existingCell<std::optional<Size>>(place))
        cell->write(size);
}

bool HostingView::dismissSheet(std::uint64_t identity) {
    for (const Element* current = element(identity); current; current = current->parent())
        for (auto* presentation : current->modifiersOf<mod::Presentation>()) {
            presentation->isPresented->set(false);
            return true;
        }
    return false;
}

bool HostingView::openLink(std::uint64_t identity, const std::string& url) {
    const Element* text = element(identity);
    if (!text || text->kind() != NodeKind::text || !hittable(*text)) return false;
    const auto& runs = std::get<TextContent>(text->node().content).runs;
    // The address must equal the link of one of the text's runs, so the handler receives just what
    // this text offers, and a message about a text that has since changed is refused.
    if (std::none_of(runs.begin(), runs.end(), [&url](const TextRun& run) { return run.link == url; })) return false;
    const OpenURLAction action = text->environment()[openURLKey];
    if (!action.handler) return false;
    (*action.handler)(url);
    return true;
}

bool HostingView::setText(std::uint64_t identity, const std::string& text) {
    const Element* field = element(identity);
    if (!field || field->kind() != NodeKind::textField || !field->environment().isEnabled) return false;
    // Held: taking the focus may draw the view anew, which frees the element.
    const auto binding = std::get<TextFieldContent>(field->node().content).text;
    // Replaces the whole text, where typing appends. An equal text is not written, so a front that
    // sends back what it was given causes no change, yet the field still takes the focus.
    if (binding->get() != text) binding->set(text);
    focus(identity);
    return true;
}

bool HostingView::submit(std::uint64_t identity) {
    std::function<void()> action;
    // The nearest submit action wins, from the field outwards, and on one element the first in
    // modifier order that is not empty.
    for (const Element* current = element(identity); current && !action; current = current->parent())
        for (auto* submit : current->modifiersOf<mod::Submit>())
            if (!action) action = submit->action;
    // A field that submits nothing itself presses the default button nearest to it, as Return in
    // a dialog's field does.
    const KeyPress defaultKey{KeyboardShortcut::defaultAction().key, KeyboardShortcut::defaultAction().modifiers};
    // Each step outwards searches the whole subtree of that ancestor, so for a field in a row in a
    // dialog the row's default button is tried before the dialog's.
    for (const Element* current = element(identity); current && !action; current = current->parent())
        action = shortcutButtonWithin(*current, defaultKey);
    if (!action) return false;
    action();
    return true;
}

std::optional<PasteboardItem> HostingView::dragItem(std::uint64_t identity) {
    const Element* target = element(identity);
    if (!target || !hittable(*target)) return std::nullopt;
    std::size_t from = 0;
    for (const Element* current = target; current; current = current->parent()) {
        for (std::size_t i = from; i < current->modifierCount(); ++i)
            if (auto* drag = std::get_if<mod::Drag>(&current->modifier(i)); drag && drag->item) return drag->item();
        from = current->parentModifierIndex() ? *current->parentModifierIndex() + 1 : 0;
    }
    return std::nullopt;
}

bool HostingView::drop(std::uint64_t identity, const std::vector<PasteboardItem>& items) {
    const Element* target = element(identity);
    if (!target || !hittable(*target)) return false;
    auto carries = [&items](const std::vector<std::string>& types) {
        for (const PasteboardItem& item : items)
            for (const std::string& type : types)
                if (item.contains(type)) return true;
        return false;
    };
    std::size_t from = 0;
    for (const Element* current = target; current; current = current->parent()) {
        for (std::size_t i = from; i < current->modifierCount(); ++i) {
            auto* drop = std::get_if<mod::Drop>(&current->modifier(i));
            // One item carrying one of the accepted types is enough, but the action receives all
            // the items.
            if (!drop || !drop->action || !carries(drop->types) || !current->environmentAt(i).isEnabled) continue;
            auto action = drop->action;
            // An action that returns false declines the drop, and the search goes on to the next
            // target further out.
            if (action(items)) return true;
        }
        from = current->parentModifierIndex() ? *current->parentModifierIndex() + 1 : 0;
    }
    return false;
}

bool HostingView::dragBegan(std::uint64_t identity, Point location) {
    // A new drag forgets the last one even if no gesture is found. The session records the
    // innermost enabled gesture by identity and index, and no callback runs until the pointer has
    // moved far enough.
    drag_.reset();
    const Element* target = element(identity);
    if (!target || !hittable(*target)) return false;
    std::size_t from = 0;
    for (const Element* current = target; current; current = current->parent()) {
        for (std::size_t i = from; i < current->modifierCount(); ++i)
            if (std::holds_alternative<mod::Gesture>(current->modifier(i)) && current->environmentAt(i).isEnabled) {
                drag_ = DragSession{current->identity(), i, location};
                return true;
            }
        from = current->parentModifierIndex() ? *current->parentModifierIndex() + 1 : 0;
    }
    return false;
}

const DragGesture* HostingView::dragGesture(const DragSession& session) {
    const Element* owner = element(session.owner);
    // The gesture is looked up anew for each event, as the tree may have changed during the drag.
    // Null means that its owner is gone or that the modifier at this index is no longer a gesture.
    if (!owner || session.index >= owner->modifierCount()) return nullptr;
    auto* gesture = std::get_if<mod::Gesture>(&owner->modifier(session.index));
    return gesture ? gesture->drag.get() : nullptr;
}

bool HostingView::dragMoved(Point location, EventModifiers modifiers) {
    if (!drag_) return false;
    const DragGesture* gesture = dragGesture(*drag_);
    if (!gesture) {
        drag_.reset();
        return false;
    }
    const Size moved{location.x - drag_->start.x, location.y - drag_->start.y};
    // With a minimum distance of 10, a move by 6 and 7 is about 9.2 and is taken without a
    // callback; 6 and 8 is exactly 10 and begins the drag. Once begun, coming back closer to the
    // start is still reported.
    if (!drag_->began && std::hypot(moved.width, moved.height) < gesture->minimumDistance) return true;
    drag_->began = true;
    // Held by copy: the action may change what the tree holds.
    auto action = gesture->onChanged;
    HeldModifierKeys held(modifiers);
    if (action) action(DragValue{drag_->start, location, moved, modifiers});
    return true;
}

bool HostingView::dragEnded(Point location, EventModifiers modifiers) {
    if (!drag_) return false;
    // The session is taken out before the action runs, so a drag begun by that action is not
    // cleared. A drag that never passed its minimum distance reports false and calls nothing.
    const DragSession session = *std::exchange(drag_, std::nullopt);
    if (!session.began) return false;
    const DragGesture* gesture = dragGesture(session);
    if (!gesture) return true;
    auto action = gesture->onEnded;
    HeldModifierKeys held(modifiers);
    if (action)
        action(DragValue{session.start, location, {location.x - session.start.x, location.y - session.start.y}, modifiers});
    return true;
}

// Tries in order: shortcuts, Return in the focused field, Escape for a presentation, Escape for an
// exit command, and typing. A shortcut therefore takes a key even while a field has the focus.
bool HostingView::key(const KeyPress& press) {
    const RenderedTree& current = tree();
    std::function<void()> action;
    current.visit([&](const Element& element) {
        if (!action) action = shortcutButton(element, press);
    });
    if (action) {
        action();
        return true;
    }
    if (focused_ && press.key == KeyEquivalent::returnKey() && press.modifiers == EventModifiers::none)
        return submit(*focused_);
    if (press.key == KeyEquivalent::escape() && current.anyHas<mod::Presentation>()) {
        std::shared_ptr<const Binding<bool>> topmost;
        // Each presentation visited replaces the one before, so the last in visiting order is
        // closed, one per press. The exit commands below are chosen the same way.
        current.visit([&topmost](const Element& element) {
            for (auto* presentation : element.modifiersOf<mod::Presentation>()) topmost = presentation->isPresented;
        });
        if (topmost) {
            topmost->set(false);
            return true;
        }
    }
    if (press.key == KeyEquivalent::escape()) {
        current.visit([&](const Element& element) {
            for (auto* exit : element.modifiersOf<mod::ExitCommand>()) action = exit->action;
        });
        if (action) {
            action();
            return true;
        }
        return false;
    }
    if (focused_ && !contains(press.modifiers, EventModifiers::command) && !press.key.character.empty() &&
        static_cast<unsigned char>(press.key.character.front()) >= 0x20 && press.key.character != "\x7f")
        return type(*focused_, press.key.character);
    return false;
}

void HostingView::keyDown(const KeyEvent& event) {
    if (!key(event.press())) NativeView::keyDown(event);
}

std::string HostingView::html(const ColorTraits& traits) const {
    return ui::html(const_cast<HostingView*>(this)->tree(), traits);
}

}  // namespace vexo::ui
