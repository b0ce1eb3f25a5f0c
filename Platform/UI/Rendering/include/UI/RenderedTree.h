#pragma once

// A rendered tree: what a view is after evaluation under an environment, with every component
// replaced by its body. Each element is one drawing node (text, symbol, shape, stack, button,
// ...) with the modifiers that apply to it, innermost first: its own node's, then those of the
// components whose bodies it is the root of. Background, overlay and mask views hang off their
// element as layers. Elements are identified by a 64-bit identity that stays the same across
// evaluations while the element keeps its place (or id).
//
// A tree is immutable once built; the hosting view replaces it on every update. What a component
// skipped while equal built (everything under its body) is not built again: the next tree takes
// those elements over as they are, so two trees may share elements (see `Element::takenIn`).
// Main thread.

#include "UI/Animation.h"
#include "UI/Environment.h"
#include "UI/Forward.h"
#include "UI/ViewNode.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace vexo::ui {

namespace detail {

// Stores runs of values that stay where they are until the arena goes: the children and layers
// of a tree's elements, without an allocation per element. Blocks grow from small ones, since a
// kept subtree has an arena of its own.
template <class T>
class BlockArena {
public:
    std::span<const T> store(std::span<const T> values) {
        if (values.empty()) return {};
        if (blocks_.empty() || used_ + values.size() > capacity_) {
            capacity_ = std::max(std::min<std::size_t>(capacity_ ? capacity_ * 2 : 8, 1024), values.size());
            blocks_.push_back(std::make_unique<T[]>(capacity_));
            used_ = 0;
        }
        T* start = blocks_.back().get() + used_;
        std::copy(values.begin(), values.end(), start);
        used_ += values.size();
        return {start, values.size()};
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

template <class T, class... Ts>
constexpr std::size_t variantIndexIn(std::variant<Ts...>*) {
    std::size_t index = 0;
    static_cast<void>(((std::is_same_v<T, Ts> ? false : (++index, true)) && ...));
    return index;
}
template <class T, class V>
constexpr std::size_t variantIndex() {
    return variantIndexIn<T>(static_cast<V*>(nullptr));
}
struct KeptSubtree;

}  // namespace detail

class Element {
public:
    template <class M>
    static constexpr std::size_t modifierKind() {
        return detail::variantIndex<M, Modifier>();
    }

    struct Layer {
        std::size_t modifierIndex;  // position in modifiers()
        const Modifier* modifier;
        Element* root;
    };

    NodeKind kind() const { return node_->kind; }
    const ViewNode& node() const { return *node_; }
    // The component nodes this element is the body of, with modifiers or ids, innermost first.
    std::span<const ViewNode* const> wrappers() const { return wrappers_; }
    std::uint64_t identity() const { return identity_; }
    Element* parent() const { return parent_; }
    // For an element that is a layer's root: the index of the carrying modifier in the parent's
    // modifiers; for a child: none (all of the parent's modifiers apply around it).
    std::optional<std::size_t> parentModifierIndex() const { return parentModifierIndex_; }
    std::span<Element* const> children() const { return children_; }
    std::span<const Layer> layers() const { return layers_; }

    // The modifiers that apply to this element, innermost first.
    std::size_t modifierCount() const { return modifierCount_; }
    const Modifier& modifier(std::size_t index) const;
    template <class M>
    bool has() const {
        return (modifierKinds_ >> modifierKind<M>()) & 1;
    }
    template <class M>
    std::vector<const M*> modifiersOf() const {
        std::vector<const M*> found;
        if (!has<M>()) return found;
        for (std::size_t i = 0; i < modifierCount(); ++i)
            if (auto* m = std::get_if<M>(&modifier(i))) found.push_back(m);
        return found;
    }

    // The environment around the element and its modifiers.
    const EnvironmentValues& outerEnvironment() const { return *outerEnvironment_; }
    // The environment at modifier `index`: the outer one with the writes of the modifiers outside it.
    EnvironmentValues environmentAt(std::size_t index) const;
    // The environment of the element's content: all writes applied.
    EnvironmentValues environment() const;

    // For buttons: whether pressed when evaluated. For text fields: the text when evaluated.
    bool isPressed() const { return pressed_; }
    const std::string& fieldText() const { return fieldText_; }
    // For native elements: the view shown.
    const std::shared_ptr<NativeView>& nativeView() const { return nativeView_; }
    // For scroll views: the content offset, the content's size and the viewport's.
    Point scrollOffset() const { return scrollOffset_; }
    Size contentSize() const { return contentSize_; }
    Size viewportSize() const { return viewportSize_; }
    // For scroll views: how the front moves to the offset of the request carried out last.
    const std::optional<Animation>& scrollAnimation() const { return scrollAnimation_; }
    // For scroll views: how many times the view moved it (its default anchor, position requests),
    // and whether it shows the end of its content: at the end as measured here, or sent to the end
    // or left there by the person (the front may measure the content taller).
    std::uint64_t scrollMoves() const { return scrollMoves_; }
    bool scrolledToEnd() const;
    // The size offered to the element's content, inside its frames and padding: the hosting
    // view's frame narrowed on the way down; infinite along an axis nothing bounds.
    Size offeredSize() const { return offered_; }
    // For grids: the columns, and the heights counted for the rows not built above those built
    // (less the spacing after them) and below (less the spacing before them).
    std::size_t gridColumns() const { return gridColumns_; }
    double gridLead() const { return gridLead_; }
    double gridRest() const { return gridRest_; }
    // Whether the element, or a component around it, was given `id(key)`.
    bool hasID(std::string_view key) const;
    // The evaluation that last took the element, with everything inside it, over unchanged from
    // the tree before (0: never). Such an element is the same object in both trees.
    std::uint64_t takenIn() const { return takenIn_; }

private:
    friend class Evaluator;
    friend Size idealSize(const Element& element);

    const ViewNode* node_ = nullptr;
    std::vector<const ViewNode*> wrappers_;
    std::size_t modifierCount_ = 0;
    std::uint64_t modifierKinds_ = 0;  // one bit per kind of modifier present
    std::uint64_t identity_ = 0;
    Element* parent_ = nullptr;
    std::optional<std::size_t> parentModifierIndex_;
    std::span<Element* const> children_;
    std::span<const Layer> layers_;
    const EnvironmentValues* outerEnvironment_ = nullptr;    // kept by the tree
    const EnvironmentValues* contentEnvironment_ = nullptr;  // null: computed when asked
    bool pressed_ = false;
    std::string fieldText_;
    std::shared_ptr<NativeView> nativeView_;
    Point scrollOffset_;
    Size contentSize_;
    Size viewportSize_;
    std::optional<Animation> scrollAnimation_;
    std::uint64_t scrollMoves_ = 0;
    bool scrollAtEnd_ = false;
    Size offered_;
    std::size_t gridColumns_ = 0;
    double gridLead_ = 0;
    double gridRest_ = 0;
    std::uint64_t takenIn_ = 0;
    // The ideal size, once measured (Layout.h); not kept for what holds native views, whose size
    // may change between evaluations.
    mutable std::optional<Size> ideal_;
    bool holdsNative_ = false;
};

namespace detail {

// What a region of a rendered tree owns: its elements, the lists of their children and layers, and
// what they point to (views, environments), with the kept subtrees shown inside it. A tree owns
// one; so does each kept subtree, which the trees showing it share.
class ElementStorage {
public:
    Element& makeElement();

    BlockArena<Element*> children;
    BlockArena<Element::Layer> layers;
    std::vector<View> keepAlive;
    std::vector<std::shared_ptr<const EnvironmentValues>> environments;
    std::vector<std::shared_ptr<const KeptSubtree>> kept;

private:
    // Elements in blocks, so they stay where they are as more are made.
    std::vector<std::unique_ptr<Element[]>> blocks_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace detail

class RenderedTree {
public:
    RenderedTree();
    ~RenderedTree();
    RenderedTree(RenderedTree&&) noexcept;
    RenderedTree& operator=(RenderedTree&&) noexcept;

    // Null when the view rendered to nothing.
    const Element* root() const { return root_; }
    std::size_t size() const { return elementCount_; }
    // The element with `identity`, or null.
    const Element* find(std::uint64_t identity) const;
    // Every element, parents before children, layers in modifier order around the children.
    void visit(const std::function<void(const Element&)>& visitor) const;
    // The evaluation that built the tree.
    std::uint64_t pass() const { return pass_; }
    // The animation of the change that caused this evaluation, if it was made in withAnimation.
    std::optional<Animation> transaction;
    // The text field that asked for the keyboard focus through its focus binding.
    std::optional<std::uint64_t> focusRequest;
    // Makes room for as much as `other` held.
    void reserveLike(const RenderedTree& other) { holders_.reserve(other.holders_.size()); }
    // Whether any element of the tree has a modifier of type M.
    template <class M>
    bool anyHas() const {
        return (modifierKinds_ >> Element::modifierKind<M>()) & 1;
    }
    // The types of the component bodies that ran to build this tree, one per run (equatable ones
    // skipped while equal did not run).
    const std::vector<const detail::ComponentType*>& evaluatedBodies() const { return bodies_; }
    std::size_t bodiesEvaluated() const { return bodies_.size(); }
    // The first component value evaluated into this tree that `matches`, or null.
    detail::ComponentHolderBase* findHolder(const std::function<bool(const detail::ComponentHolderBase&)>& matches) const;
    // What the evaluation leaves to run once the tree is in place (scroll offset reports); taken
    // once.
    std::vector<std::function<void()>> takeActions() { return std::exchange(actions_, {}); }

private:
    friend class Evaluator;

    // What the elements built outside kept subtrees live in (a unique pointer, so they stay where
    // they are when the tree moves).
    std::unique_ptr<detail::ElementStorage> storage_;
    std::size_t elementCount_ = 0;
    std::uint64_t pass_ = 0;
    // The component values evaluated into this tree outside kept subtrees.
    std::vector<detail::ComponentHolderBase*> holders_;
    std::vector<std::function<void()>> actions_;
    std::uint64_t modifierKinds_ = 0;
    std::vector<const detail::ComponentType*> bodies_;
    const Element* root_ = nullptr;
    mutable std::unordered_map<std::uint64_t, const Element*> index_;
};

// What changed between two evaluations of one view, by element identity. `reordered` names an
// element whose children kept in both moved among themselves (insertions and removals are told
// apart).
struct Change {
    enum class Kind : unsigned char { inserted, removed, updated, reordered };
    Kind kind;
    std::uint64_t identity;
    // The element: in the tree before for a removal, else in the tree after.
    const Element* element = nullptr;
};
// Elements present in both with a different look (node, modifiers or environment) are updated;
// a changed element's subtree is compared further. Children match by identity. An element both
// trees share (taken over unchanged) is not compared inside.
std::vector<Change> diff(const RenderedTree& before, const RenderedTree& after);

}  // namespace vexo::ui
