// Rendered trees: element modifiers and environments, lookup by identity, and diffs.

#include "UI/RenderedTree.h"

#include "StateStore.h"
#include "UI/Layout.h"

#include <map>
#include <unordered_set>
#include <utility>

namespace vexo::ui {

// Resolves the modifiers and environments of elements, stores the elements of a tree, and finds
// and compares them. Modifier indexes run outward, first through the node's own and then through
// each wrapper's, and environments are built from the highest index down so that inner writes
// override outer ones. diff() walks two trees together, pairing elements by identity. Its changes
// point into both trees, so these must outlive the list.
const Modifier& Element::modifier(std::size_t index) const {
    if (index < node_->modifiers.size()) return node_->modifiers[index];
    // With 2 modifiers on the node and 3 on the first wrapper, index 4 becomes 2 here and names
    // that wrapper's third modifier.
    index -= node_->modifiers.size();
    for (const ViewNode* wrapper : wrappers_) {
        if (index < wrapper->modifiers.size()) return wrapper->modifiers[index];
        index -= wrapper->modifiers.size();
    }
    return node_->modifiers.at(node_->modifiers.size());  // out of range: throws
}

// Gives the environment around the modifier at this index: modifiers further out are applied, the
// one at the index is not. With 5 modifiers and index 2, modifiers 4 and 3 are applied, in that
// order.
EnvironmentValues Element::environmentAt(std::size_t index) const {
    EnvironmentValues values = *outerEnvironment_;
    for (std::size_t i = modifierCount(); i-- > index + 1;)
        if (writesEnvironment(modifier(i))) applyToEnvironment(modifier(i), values);
    return values;
}

EnvironmentValues Element::environment() const {
    // A stored content environment is returned as it is, without applying modifiers again.
    if (contentEnvironment_) return *contentEnvironment_;
    EnvironmentValues values = *outerEnvironment_;
    for (std::size_t i = modifierCount(); i-- > 0;)
        if (writesEnvironment(modifier(i))) applyToEnvironment(modifier(i), values);
    return values;
}

bool Element::scrolledToEnd() const {
    // The front may measure the content otherwise (taller where it fits here): a view sent to its
    // end, or left there by the person, shows the end the front measures.
    if (scrollAtEnd_) return true;
    // Content that fits its viewport does not count as scrolled to the end by this test. The half
    // unit absorbs rounding: content 1000 high in a viewport of 400 is at its end from 599.5.
    return contentSize_.height > viewportSize_.height && scrollOffset_.y >= contentSize_.height - viewportSize_.height - 0.5;
}

// Text of an ID that was not set explicitly does not match, whether on the node or on a wrapper.
bool Element::hasID(std::string_view key) const {
    if (node_->explicitID && node_->idText == key) return true;
    for (const ViewNode* wrapper : wrappers_)
        if (wrapper->explicitID && wrapper->idText == key) return true;
    return false;
}

namespace detail {

Element& ElementStorage::makeElement() {
    // Blocks grow as 8, 16, 32 and so on up to 256 elements. A full block is left in place and a
    // new one added, so pointers to earlier elements stay valid.
    if (blocks_.empty() || used_ == capacity_) {
        // Small first: most kept subtrees are a handful of elements.
        capacity_ = std::min<std::size_t>(capacity_ ? capacity_ * 2 : 8, 256);
        blocks_.push_back(std::make_unique<Element[]>(capacity_));
        used_ = 0;
    }
    return blocks_.back()[used_++];
}

}  // namespace detail

// Storage sits behind a pointer, so moving a tree hands the pointer over and leaves the elements
// at their addresses.
RenderedTree::RenderedTree() : storage_(std::make_unique<detail::ElementStorage>()) {}
RenderedTree::~RenderedTree() = default;
RenderedTree::RenderedTree(RenderedTree&&) noexcept = default;
RenderedTree& RenderedTree::operator=(RenderedTree&&) noexcept = default;

namespace {

// Visits an element before its children, and its children before its layers.
void visitElement(const Element& element, const std::function<void(const Element&)>& visitor) {
    visitor(element);
    for (const Element* child : element.children()) visitElement(*child, visitor);
    for (const auto& layer : element.layers()) visitElement(*layer.root, visitor);
}

void indexElement(const Element& element, std::unordered_map<std::uint64_t, const Element*>& index) {
    // emplace keeps the first entry, so if an identity occurs twice the element met first is the
    // one found.
    index.emplace(element.identity(), &element);
    for (const Element* child : element.children()) indexElement(*child, index);
    for (const auto& layer : element.layers()) indexElement(*layer.root, index);
}

// Walks two trees in step and appends to the caller's list. compare() expects two elements of the
// same identity; compareLists() and compareMiddle() do the pairing and call back into it for each
// pair.
class Differ {
public:
    explicit Differ(std::vector<Change>& changes) : changes_(changes) {}

    void compare(const Element& before, const Element& after) {
        if (&before == &after) return;  // taken over unchanged
        // Kept for the layer check at the end, so that one element is not reported as updated
        // twice.
        const bool same = sameElement(before, after);
        if (!same) changes_.push_back({Change::Kind::updated, after.identity(), &after});
        // The call also compares the children themselves, so changes below this element come
        // before its reordered entry.
        if (!compareLists(before.children(), after.children()))
            changes_.push_back({Change::Kind::reordered, after.identity(), &after});
        auto layersBefore = before.layers();
        auto layersAfter = after.layers();
        // Layers with the same identities in the same places are compared pair by pair; otherwise
        // they are matched like siblings.
        bool aligned = layersBefore.size() == layersAfter.size();
        for (std::size_t i = 0; aligned && i < layersBefore.size(); ++i)
            aligned = layersBefore[i].root->identity() == layersAfter[i].root->identity();
        if (aligned) {
            for (std::size_t i = 0; i < layersBefore.size(); ++i) compare(*layersBefore[i].root, *layersAfter[i].root);
            return;
        }
        std::vector<Element*> rootsBefore, rootsAfter;
        for (const auto& layer : layersBefore) rootsBefore.push_back(layer.root);
        for (const auto& layer : layersAfter) rootsAfter.push_back(layer.root);
        // Layers that kept their identities but changed order change how the element looks.
        if (!compareLists(rootsBefore, rootsAfter) && same)
            changes_.push_back({Change::Kind::updated, after.identity(), &after});
    }

    // Compares two lists of siblings; false when elements present in both changed their order.
    bool compareLists(std::span<Element* const> before, std::span<Element* const> after) {
        // The ends both lists share pair up in place; only what lies between is matched by identity.
        std::size_t head = 0;
        while (head < before.size() && head < after.size() && before[head]->identity() == after[head]->identity()) ++head;
        // Limited to what the head left over, so no element is paired twice. Before A B C and
        // after A X C give a head of 1 and a tail of 1, leaving B against X.
        std::size_t tail = 0;
        while (tail < before.size() - head && tail < after.size() - head &&
               before[before.size() - 1 - tail]->identity() == after[after.size() - 1 - tail]->identity())
            ++tail;
        for (std::size_t i = 0; i < head; ++i) compare(*before[i], *after[i]);
        const bool inOrder = compareMiddle(before.subspan(head, before.size() - head - tail),
                                           after.subspan(head, after.size() - head - tail));
        // Counts down so that the tail pairs are compared from front to back.
        for (std::size_t i = tail; i-- > 0;) compare(*before[before.size() - 1 - i], *after[after.size() - 1 - i]);
        return inOrder;
    }

    // Matches what lies between the shared ends by identity. Insertions and matched pairs are
    // handled in the new order, removals follow in the old order.
    bool compareMiddle(std::span<Element* const> before, std::span<Element* const> after) {
        if (before.empty()) {
            for (const Element* element : after) changes_.push_back({Change::Kind::inserted, element->identity(), element});
            return true;
        }
        std::unordered_map<std::uint64_t, std::pair<const Element*, std::size_t>> earlier;
        for (std::size_t i = 0; i < before.size(); ++i) earlier.emplace(before[i]->identity(), std::pair(before[i], i));
        bool inOrder = true;
        std::size_t last = 0;
        bool any = false;
        for (const Element* element : after) {
            auto it = earlier.find(element->identity());
            if (it == earlier.end()) {
                changes_.push_back({Change::Kind::inserted, element->identity(), element});
                continue;
            }
            // Old positions must rise along the new list. Before A B C and after C A B give 2, 0,
            // 1, and the drop from 2 to 0 marks a reorder. Inserted elements have no old position
            // and leave the test alone.
            if (any && it->second.second < last) inOrder = false;
            last = it->second.second;
            any = true;
            compare(*it->second.first, *element);
            // Whatever remains in the map after the loop has no partner in the new list and is
            // reported as removed.
            earlier.erase(it);
        }
        for (const Element* element : before)
            if (earlier.count(element->identity()))
                changes_.push_back({Change::Kind::removed, element->identity(), element});
        return inOrder;
    }

private:
    // Remembers results by the two addresses, so elements sharing the same pair of environments
    // cost one sameLook() call. This holds because both trees stay alive and unchanged while they
    // are compared.
    bool sameEnvironment(const EnvironmentValues& a, const EnvironmentValues& b) {
        if (&a == &b) return true;
        auto key = std::make_pair(&a, &b);
        if (key == lastPair_) return lastSame_;
        lastPair_ = key;
        auto it = environments_.find(key);
        if (it != environments_.end()) return lastSame_ = it->second;
        lastSame_ = sameLook(a, b);
        environments_.emplace(key, lastSame_);
        return lastSame_;
    }

    // Judges the element alone; children and layers are compared by compare().
    bool sameElement(const Element& before, const Element& after) {
        if (&before.node() != &after.node() && !before.node().sameLook(after.node())) return false;
        if (before.modifierCount() != after.modifierCount()) return false;
        // Starts at the wrappers' modifiers, so the node's own have to be covered by the node
        // comparison above.
        for (std::size_t i = before.node().modifiers.size(); i < before.modifierCount(); ++i)
            if (!sameLook(before.modifier(i), after.modifier(i))) return false;
        // These values are read from the element, not its node, so they can differ even when both
        // share one node.
        if (before.isPressed() != after.isPressed() || before.fieldText() != after.fieldText() ||
            before.nativeView() != after.nativeView() || before.gridLead() != after.gridLead() ||
            before.gridRest() != after.gridRest() || before.scrollMoves() != after.scrollMoves())
            return false;
        // A custom layout container whose children moved (the page reported their sizes, say).
        if (before.kind() == NodeKind::stack && std::get<StackContent>(before.node().content).layout &&
            customPlacement(before) != customPlacement(after))
            return false;
        return sameEnvironment(before.outerEnvironment(), after.outerEnvironment());
    }

    std::vector<Change>& changes_;
    std::map<std::pair<const EnvironmentValues*, const EnvironmentValues*>, bool> environments_;
    std::pair<const EnvironmentValues*, const EnvironmentValues*> lastPair_{nullptr, nullptr};
    bool lastSame_ = true;
};

}  // namespace

const Element* RenderedTree::find(std::uint64_t identity) const {
    // The first lookup builds the index, so this const method writes to the tree; first calls from
    // several threads need ordering from outside. An unknown identity gives null.
    if (index_.empty() && root_) {
        index_.reserve(elementCount_);
        indexElement(*root_, index_);
    }
    auto it = index_.find(identity);
    return it == index_.end() ? nullptr : it->second;
}

namespace {

detail::ComponentHolderBase* findHolderIn(const detail::ElementStorage& storage,
                                          const std::function<bool(const detail::ComponentHolderBase&)>& matches) {
    for (const auto& kept : storage.kept) {
        for (detail::ComponentHolderBase* holder : kept->holders)
            if (matches(*holder)) return holder;
        // Goes into the subtrees kept inside this one before moving to the next, and stops at the
        // first match.
        if (auto* found = findHolderIn(kept->storage, matches)) return found;
    }
    return nullptr;
}

}  // namespace

detail::ComponentHolderBase* RenderedTree::findHolder(
    const std::function<bool(const detail::ComponentHolderBase&)>& matches) const {
    // The tree's own holders are asked before those of kept subtrees.
    for (detail::ComponentHolderBase* holder : holders_)
        if (matches(*holder)) return holder;
    return findHolderIn(*storage_, matches);
}

void RenderedTree::visit(const std::function<void(const Element&)>& visitor) const {
    if (root_) visitElement(*root_, visitor);
}

std::vector<Change> diff(const RenderedTree& before, const RenderedTree& after) {
    std::vector<Change> changes;
    const Element* a = before.root();
    const Element* b = after.root();
    // Roots of different identity replace each other whole: one removal and one insertion, with no
    // entries for their descendants. An empty tree contributes neither.
    if (a && b && a->identity() == b->identity()) {
        Differ(changes).compare(*a, *b);
    } else {
        if (a) changes.push_back({Change::Kind::removed, a->identity(), a});
        if (b) changes.push_back({Change::Kind::inserted, b->identity(), b});
    }
    return changes;
}

}  // namespace vexo::ui
