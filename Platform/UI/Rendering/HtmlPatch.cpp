// Patches of a drawn page from the diff of two rendered trees.

#include "UI/HtmlPatch.h"

#include "HtmlLayout.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace vexo::ui {

namespace {

// Past this many insertions and removals among a parent's children, drawing the parent anew is
// shorter than the ops.
constexpr std::size_t patchChildLimit = 8;

// Mask and context-menu layers have no node of their own: their owner draws them.
bool drawnByOwner(const Element& element) {
    // Owner and index come together: a plain child has a parent but no modifier index, and the
    // root has neither, so both count as having a node of their own. Callers that walk upwards
    // rely on a true answer meaning that a parent exists.
    const Element* owner = element.parent();
    if (!owner || !element.parentModifierIndex()) return false;
    const Modifier& carrier = owner->modifier(*element.parentModifierIndex());
    return std::holds_alternative<mod::Mask>(carrier) || std::holds_alternative<mod::ContextMenu>(carrier);
}

// Whether the element's children sit directly in its container, where a patch can insert and order
// them: a grid wraps each in a cell, a custom layout in a place, a labelled menu draws its first child in its summary.
bool childrenInPlace(const Element& element) {
    if (element.kind() == NodeKind::grid) return false;
    if (element.kind() == NodeKind::stack && std::get<StackContent>(element.node().content).layout) return false;
    if (element.kind() == NodeKind::menu) return !std::get<MenuContent>(element.node().content).hasLabel;
    return true;
}

// Turns the changes between two trees into ops in two steps. run() only sorts each change into a
// collection: elements to redraw, parents whose children changed, and transforms, scroll views and
// drawings with a cheaper op. emit() then settles the full redraw set before it builds ops,
// because a redraw found late can make ops for anything inside it needless. The collections are
// never cleared, so one Patcher serves one run. It keeps references to both trees, the traits and
// the options, which must outlive it.
class Patcher {
public:
    // The options must carry an identity prefix, since it is dereferenced here without a test.
    Patcher(const RenderedTree& before, const RenderedTree& after, const ColorTraits& traits, const HtmlOptions& options)
        : before_(before), after_(after), traits_(traits), options_(options), prefix_(*options.identities) {}

    HtmlPatch run(std::span<const Change> changes) {
        HtmlPatch patch;
        const Element* a = before_.root();
        const Element* b = after_.root();
        // Every op names a node by its identity, so without a shared root there is nothing to
        // anchor a patch to; the result then says to replace the page as a whole and holds no ops.
        if (!a || !b || a->identity() != b->identity()) {
            patch.whole = true;
            return patch;
        }
        for (const Change& change : changes) {
            switch (change.kind) {
            case Change::Kind::updated:
                if (const Element* element = changed(change, after_)) {
                    // Cheapest answers first. The first two tests only decide and the caller
                    // collects, while repathed() collects the drawing itself when it returns true.
                    // An element that fits none of them is drawn anew.
                    if (transformedOnly(*element)) restyled_.push_back(element);
                    else if (scrolledOnly(*element)) scrolled_.push_back(element);
                    else if (!repathed(*element)) redrawFrom(*element);
                }
                break;
            case Change::Kind::reordered:
                if (const Element* element = changed(change, after_)) childrenChanged(*element, true);
                break;
            case Change::Kind::inserted:
                if (const Element* element = changed(change, after_); element && element->parent()) {
                    // A new modifier layer belongs to its owner's drawing, so the owner is
                    // redrawn. A plain child goes through its parent instead of redrawFrom(),
                    // which would climb from a new element to its parent and redraw all the
                    // siblings too.
                    if (element->parentModifierIndex()) redrawFrom(*element->parent());
                    else childrenChanged(*element->parent(), false);
                }
                break;
            case Change::Kind::removed: {
                const Element* old = changed(change, before_);
                // A removed element exists only in the earlier tree, so its parent has to be
                // carried over to the later one, where redraws and child changes are recorded.
                const Element* parent = old && old->parent() ? counterpart(*old->parent(), before_, after_, laterOf_) : nullptr;
                if (!parent) break;  // the parent went too
                if (old->parentModifierIndex()) redrawFrom(*parent);
                else childrenChanged(*parent, false);
                break;
            }
            }
        }
        emit(patch);
        return patch;
    }

private:
    // The element lies in the later tree. The flag tells emit() to add an order op, which plain
    // insertions and removals don't need.
    struct Parent {
        const Element* element;
        bool reordered = false;
    };

    std::string key(std::uint64_t identity) const { return htmlIdentityKey(prefix_, identity); }

    // A transformed layer that changed nothing but its transform.
    bool transformedOnly(const Element& element) {
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        if (!old || old->kind() != NodeKind::transform || element.kind() != NodeKind::transform) return false;
        if (old->modifierCount() != element.modifierCount()) return false;
        for (std::size_t i = 0; i < element.modifierCount(); ++i)
            if (!sameLook(old->modifier(i), element.modifier(i))) return false;
        // The address test comes first because both trees may hold the very same environment,
        // which spares the comparison of its contents.
        return &old->outerEnvironment() == &element.outerEnvironment() ||
               sameLook(old->outerEnvironment(), element.outerEnvironment());
    }

    // A scroll view the view moved, changed in nothing else.
    bool scrolledOnly(const Element& element) {
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        if (!old || old->kind() != NodeKind::scrollView || element.kind() != NodeKind::scrollView) return false;
        if (&old->node() != &element.node() && !old->node().sameLook(element.node())) return false;
        if (old->modifierCount() != element.modifierCount()) return false;
        for (std::size_t i = 0; i < element.modifierCount(); ++i)
            if (!sameLook(old->modifier(i), element.modifier(i))) return false;
        return &old->outerEnvironment() == &element.outerEnvironment() ||
               sameLook(old->outerEnvironment(), element.outerEnvironment());
    }

    // A drawing that changed nothing but some of its paths, drawn before: an op per changed path
    // is collected, unless so many changed that drawing it anew is shorter.
    bool repathed(const Element& element) {
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        if (!old || old->kind() != NodeKind::drawing || element.kind() != NodeKind::drawing) return false;
        const auto& earlier = std::get<DrawingContent>(old->node().content).list;
        const auto& now = std::get<DrawingContent>(element.node().content).list;
        // Both lists must hold commands, and their patterns must match, because the ops collected
        // for a drawing carry single paths and nothing else of its surface.
        if (!earlier || !now || earlier->commands().empty() || now->commands().empty() ||
            earlier->patterns() != now->patterns())
            return false;
        if (old->modifierCount() != element.modifierCount()) return false;
        for (std::size_t i = 0; i < element.modifierCount(); ++i)
            if (!sameLook(old->modifier(i), element.modifier(i))) return false;
        if (&old->outerEnvironment() != &element.outerEnvironment() && !(sameLook(old->outerEnvironment(), element.outerEnvironment())))
            return false;
        const auto& a = earlier->commands();
        const auto& b = now->commands();
        // Commands are compared by index, and the difference in length counts as changes too. A
        // path put in front of three distinct ones therefore counts as four: one for the length
        // and three for the shifted positions.
        std::size_t changed = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) changed += !(a[i] == b[i]);
        // With 10 paths now, up to 8 changes are patched, as half of 10 is below the limit; with
        // 40 paths, up to 20 are.
        if (changed > std::max(patchChildLimit, b.size() / 2)) return false;
        repathed_.push_back({&element, old});
        return true;
    }

    // The element a change names, in the tree it lies in.
    static const Element* changed(const Change& change, const RenderedTree& tree) {
        return change.element ? change.element : tree.find(change.identity);
    }

    // The element of `to` with the identity of `element` (of `from`), found down from the root
    // along the element's ancestors, since an identity tells the place: no index of a whole tree.
    static const Element* counterpart(const Element& element, const RenderedTree& from, const RenderedTree& to,
                                      std::unordered_map<const Element*, const Element*>& known) {
        // Misses are remembered as well as matches, so a subtree with no counterpart is searched
        // for once. The map must belong to one direction, since its key doesn't say which tree was
        // searched: earlierOf_ goes from the later tree to the earlier, laterOf_ the other way.
        auto found = known.find(&element);
        if (found != known.end()) return found->second;
        const Element* match = nullptr;
        if (!element.parent()) {
            if (to.root() && to.root()->identity() == element.identity() && from.root() == &element) match = to.root();
        } else if (const Element* parent = counterpart(*element.parent(), from, to, known)) {
            // Layers and children are separate lists, so the search looks only in the one the
            // element itself hangs in.
            if (element.parentModifierIndex()) {
                for (const auto& layer : parent->layers())
                    if (layer.root->identity() == element.identity()) match = layer.root;
            } else {
                for (const Element* child : parent->children())
                    if (child->identity() == element.identity()) match = child;
            }
        }
        known.emplace(&element, match);
        return match;
    }

    bool flexibilityChanged(const Element& element) {
        auto known = flexChanged_.find(element.identity());
        if (known != flexChanged_.end()) return known->second;
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        // An element with no earlier self counts as changed. This makes redrawFrom() climb past
        // new elements to an ancestor that was there before, and keeps childrenChanged() from
        // collecting ops for a parent that is itself new.
        bool changed = !old || htmlFlexibility(*old) != htmlFlexibility(element);
        flexChanged_.emplace(element.identity(), changed);
        return changed;
    }

    // Draws the element anew, and its parent (further up as long as it goes on) when how the
    // element fills its place changed, since the parent's style follows it.
    void redrawFrom(const Element& element) {
        const Element* target = &element;
        while (drawnByOwner(*target)) target = target->parent();
        while (target->parent() && flexibilityChanged(*target)) target = target->parent();
        // The set holds identities, so several changes that lead to the same ancestor cost one
        // redraw.
        redraw_.insert(target->identity());
    }

    void childrenChanged(const Element& parent, bool reordered) {
        // Child ops need a container that has its own node, keeps its style and holds its children
        // directly. If one of these fails, the parent is drawn anew.
        if (drawnByOwner(parent) || flexibilityChanged(parent) || !childrenInPlace(parent)) {
            redrawFrom(parent);
            return;
        }
        // A parent can be reported several times. The first report makes the entry, and a reorder
        // among any of them sticks.
        auto [it, added] = parents_.try_emplace(parent.identity(), Parent{&parent});
        it->second.reordered = it->second.reordered || reordered;
    }

    // Whether the element or one around it is drawn anew.
    bool covered(const Element* element, bool countSelf) const {
        // Layers are covered through their owner as well, since the walk follows parent() whatever
        // way an element hangs there.
        for (const Element* current = countSelf ? element : element->parent(); current; current = current->parent())
            if (redraw_.count(current->identity())) return true;
        return false;
    }

    void emit(HtmlPatch& patch) {
        // Parents with many changed children are drawn anew like the changed elements; decided
        // first, so no op is collected inside something drawn anew.
        struct Counted {
            const Element* element;
            const Element* old;
            bool reordered;
            std::unordered_set<std::uint64_t> earlier;
            std::unordered_set<std::uint64_t> now;
        };
        std::vector<Counted> counted;
        for (auto& [identity, parent] : parents_) {
            const Element* old = counterpart(*parent.element, after_, before_, earlierOf_);
            if (!old) continue;
            Counted entry{parent.element, old, parent.reordered, {}, {}};
            for (const Element* child : old->children()) entry.earlier.insert(child->identity());
            for (const Element* child : parent.element->children()) entry.now.insert(child->identity());
            std::size_t changed = 0;
            for (std::uint64_t child : entry.now) changed += !entry.earlier.count(child);
            for (std::uint64_t child : entry.earlier) changed += !entry.now.count(child);
            // The parent goes into the set directly, without redrawFrom(), because
            // childrenChanged() has already made sure that it has its own node and that its
            // flexibility is unchanged.
            if (changed > std::max(patchChildLimit, entry.now.size() / 2)) redraw_.insert(identity);
            else counted.push_back(std::move(entry));
        }
        std::vector<HtmlPatch::Op> removals, replacements, insertions, orders;
        for (const Counted& entry : counted) {
            if (covered(entry.element, true)) continue;
            const std::string parentKey = key(entry.element->identity());
            for (const Element* child : entry.old->children())
                if (!entry.now.count(child->identity()))
                    removals.push_back({HtmlPatch::Op::Kind::remove, key(child->identity()), "", "", {}});
            auto children = entry.element->children();
            // Runs from the last child to the first, so the sibling an op names as its successor
            // is in place by then, even if it is new too. Going from A to A, B, C gives C with an
            // empty successor, meaning the end, and then B before C.
            for (std::size_t i = children.size(); i-- > 0;) {
                if (entry.earlier.count(children[i]->identity())) continue;
                std::string next = i + 1 < children.size() ? key(children[i + 1]->identity()) : std::string();
                insertions.push_back({HtmlPatch::Op::Kind::insert, parentKey, std::move(next),
                                      htmlElement(*children[i], traits_, options_), {}});
            }
            if (entry.reordered) {
                HtmlPatch::Op order{HtmlPatch::Op::Kind::order, parentKey, "", "", {}};
                // Lists every child as it stands now, new ones included, so order ops have to
                // follow the insertions.
                for (const Element* child : children) order.keys.push_back(key(child->identity()));
                orders.push_back(std::move(order));
            }
        }
        // Elements inside others that are drawn anew are drawn with them.
        for (std::uint64_t identity : redraw_)
            if (const Element* element = after_.find(identity); element && !covered(element, false))
                replacements.push_back({HtmlPatch::Op::Kind::replace, key(identity), "",
                                        htmlElement(*element, traits_, options_), {}});
        std::vector<HtmlPatch::Op> styles;
        for (const Element* element : restyled_)
            if (!covered(element, true))
                styles.push_back({HtmlPatch::Op::Kind::style, key(element->identity()), "",
                                  htmlTransformStyle(std::get<TransformContent>(element->node().content)), {}});
        std::vector<HtmlPatch::Op> paths;
        for (const auto& [element, old] : repathed_) {
            if (covered(element, true)) continue;
            const std::string target = key(element->identity());
            const auto& a = std::get<DrawingContent>(old->node().content).list->commands();
            const auto& b = std::get<DrawingContent>(element->node().content).list->commands();
            auto op = [&](std::size_t index, std::string html) {
                paths.push_back({HtmlPatch::Op::Kind::path, target, std::to_string(index), std::move(html), {}});
            };
            for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
                if (!(a[i] == b[i])) op(i, htmlPath(b[i], traits_));
            // Surplus paths go from the highest index down, so that a removal doesn't shift those
            // still to come: from five paths to three, index 4 goes before 3. Added paths go
            // upwards for the same reason, each landing at the end.
            for (std::size_t i = a.size(); i-- > b.size();) op(i, "");
            for (std::size_t i = a.size(); i < b.size(); ++i) op(i, htmlPath(b[i], traits_));
        }
        std::vector<HtmlPatch::Op> scrolls;
        for (const Element* element : scrolled_)
            if (!covered(element, true))
                scrolls.push_back({HtmlPatch::Op::Kind::scroll, key(element->identity()), element->scrolledToEnd() ? "end" : "", "",
                                   {cssNumber(element->scrollOffset().x), cssNumber(element->scrollOffset().y)}});
        // The order of the lists is the order of the ops: children are removed, redrawn and
        // inserted before they are ordered, and scroll offsets come last, when the content they
        // apply to is in place.
        for (auto* list : {&removals, &replacements, &insertions, &orders, &styles, &paths, &scrolls})
            for (auto& op : *list) patch.ops.push_back(std::move(op));
    }

    const RenderedTree& before_;
    const RenderedTree& after_;
    const ColorTraits& traits_;
    const HtmlOptions& options_;
    std::string prefix_;
    std::unordered_set<std::uint64_t> redraw_;
    std::vector<const Element*> restyled_;
    std::vector<const Element*> scrolled_;
    std::vector<std::pair<const Element*, const Element*>> repathed_;  // the drawing now and before
    std::unordered_map<std::uint64_t, Parent> parents_;
    std::unordered_map<std::uint64_t, bool> flexChanged_;
    std::unordered_map<const Element*, const Element*> earlierOf_;
    std::unordered_map<const Element*, const Element*> laterOf_;
};

}  // namespace

std::string htmlIdentityKey(std::string_view prefix, std::uint64_t identity) {
    char hex[24];
    // Zero-padded to 16 digits, so that every key under a prefix has the same length: identity 255
    // ends in 00000000000000ff. The cast matches the format whatever type the platform uses for 64
    // bits.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(identity));
    return std::string(prefix) + hex;
}

HtmlPatch htmlPatch(const RenderedTree& before, const RenderedTree& after, std::span<const Change> changes,
                    const ColorTraits& traits, const HtmlOptions& options) {
    return Patcher(before, after, traits, options).run(changes);
}

}  // namespace vexo::ui
