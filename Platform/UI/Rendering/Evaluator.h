#pragma once

// Evaluation: turns a view into a rendered tree under an environment, running component bodies,
// keeping their state in a store, making and updating native views under a host view.

#include "StateStore.h"
#include "UI/RenderedTree.h"
#include "UI/Scrolling.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vexo::ui {

namespace detail {
// What a scroll view keeps between evaluations.
struct ScrollState {
    Point offset;
    Point reported;             // the offset its watchers last heard of (they do not hear the start)
    std::uint64_t applied = 0;  // the last position request it carried out
    std::optional<Animation> animation;  // how the front moves to the offset of that request
    bool placed = false;                 // laid out once: its default anchor no longer applies
    std::optional<ScrollMetrics> metrics;  // the geometry its watchers last heard of
    ScrollPhase phase = ScrollPhase::idle;
    bool interactionEnds = false;  // a person's scroll: back to idle once evaluated at its offset
    std::uint64_t moves = 0;       // the times it was moved for the view: its default anchor, requests
    // Whether it shows the end of its content as the front lays it out: sent there by its default
    // anchor or a request for the bottom edge, or left there by the person. The front, which may
    // find the content taller than this side does (or find that it does not fit at all), still
    // shows its own end.
    bool atEnd = false;
    friend bool operator==(const ScrollState&, const ScrollState&) = default;
};

// What a grid in a scroll view keeps between evaluations: the heights of the rows it built, each
// with the spacing after it, summed, which tell the height of the rows it does not build.
struct GridState {
    double measured = 0;
    double rows = 0;
    friend bool operator==(const GridState&, const GridState&) = default;
};
}  // namespace detail

class Evaluator {
public:
    Evaluator(detail::StateStore& store, std::uint64_t pass, NativeView* host) : store_(store), pass_(pass), host_(host) {}

    // `previous`, when given, only tells how much room to make; `offered` is the size the root is
    // offered (infinite where unbounded).
    RenderedTree evaluate(const View& root, std::shared_ptr<const EnvironmentValues> environment,
                          const RenderedTree* previous, Size offered);

private:
    Element* visit(const View& view, Element* parent, std::optional<std::size_t> parentIndex, std::uint64_t identity,
                   const EnvironmentValues* environment, const std::vector<const ViewNode*>& wrappers);
    Element* visitComponent(const View& view, Element* parent, std::optional<std::size_t> parentIndex,
                            std::uint64_t identity, const EnvironmentValues* environment,
                            const std::vector<const ViewNode*>& wrappers);
    void visitContent(Element& element, const EnvironmentValues* content);
    // Visits the children in `content`, the first in `first` where given.
    void visitChildren(Element& element, const EnvironmentValues* content, const EnvironmentValues* first = nullptr);
    // Measures a scroll view and carries out a position request, after its content is built;
    // `builtAt` is the offset its grids were built for, when any was.
    void placeScroll(Element& element, const EnvironmentValues& content, std::optional<double> builtAt);
    // The offset a scroll view's content is built for: where it is, or its end (infinite) when it
    // is there or about to go there.
    double buildingOffset(const detail::ScrollState& state, const EnvironmentValues& content) const;
    // Builds the rows of a grid its scroll view shows, with some above and below.
    void buildGrid(Element& element, const EnvironmentValues* content);
    // Builds a custom layout container's children for its layout to place.
    void placeByLayout(Element& element, const EnvironmentValues* content);
    // Builds a reader's content for its size.
    void buildReader(Element& element, const EnvironmentValues* content);
    // Tells a size watcher about a change of the element's size.
    void noteSize(Element& element);
    // The size the front reported for the element, kept for this pass.
    std::optional<Size> reportedSize(const Element& element);
    // The environment inside all modifiers of `node` and its wrappers (`outer` when none writes).
    const EnvironmentValues* inside(const ViewNode& node, const std::vector<const ViewNode*>& wrappers,
                                    const EnvironmentValues* outer);
    // Keeps `values` for the life of the tree.
    const EnvironmentValues* keep(EnvironmentValues values);
    // The place of `identity` in the store, noted in the kept subtree being built.
    const std::shared_ptr<detail::ComponentStates>& place(std::uint64_t identity);
    std::optional<detail::ScrollContext> scrollAround() const;
    void noteHolder(detail::ComponentHolderBase& holder);
    Element& makeElement();
    void setChildren(Element& element, std::span<Element* const> children);
    // Builds an equatable component's body into a kept subtree of its own.
    Element* buildKept(const View& body, const std::shared_ptr<detail::ComponentStates>& states, Element* parent,
                       std::optional<std::size_t> parentIndex, std::uint64_t identity,
                       const EnvironmentValues* environment, const std::vector<const ViewNode*>& wrappers);
    // Whether a kept subtree shows what evaluating its body again here would build.
    bool stillFits(const detail::KeptSubtree& kept, const EnvironmentValues* environment,
                   const std::vector<const ViewNode*>& wrappers);
    // Takes a kept subtree over into the tree being built.
    Element* takeOver(const std::shared_ptr<const detail::KeptSubtree>& kept, Element* parent,
                      std::optional<std::size_t> parentIndex, const std::vector<const ViewNode*>& wrappers);
    // A copy of `environment` for what outlives this evaluation; one per environment and evaluation.
    std::shared_ptr<const EnvironmentValues> shared(const EnvironmentValues* environment);
    bool sameEnvironment(const std::shared_ptr<const EnvironmentValues>& kept, const EnvironmentValues* now);

    // Reusable lists, one per depth of the tree, for the children and layers being collected.
    template <class T>
    std::vector<T>& scratch(std::deque<std::vector<T>>& lists) {
        while (lists.size() <= depth_) lists.emplace_back();
        auto& list = lists[depth_];
        list.clear();
        return list;
    }

    detail::StateStore& store_;
    std::uint64_t pass_;
    NativeView* host_;
    RenderedTree* tree_ = nullptr;
    // Where new elements go: the tree's own storage, or that of the kept subtree being built.
    detail::ElementStorage* storage_ = nullptr;
    // The kept subtrees being built, innermost last, with the place of each one's component.
    struct Building {
        detail::KeptSubtree* kept;
        std::weak_ptr<detail::ComponentStates> owner;
    };
    std::vector<Building> building_;
    // Environments kept (held, so no other takes their address during the evaluation) compared with
    // those of this evaluation, and the copies made of these.
    struct Compared {
        std::shared_ptr<const EnvironmentValues> kept;
        const EnvironmentValues* now;
        bool same;
    };
    std::vector<Compared> compared_;
    std::vector<std::pair<const EnvironmentValues*, std::shared_ptr<const EnvironmentValues>>> copies_;
    std::size_t depth_ = 0;
    std::deque<std::vector<Element*>> childLists_;
    // The size offered to what is being visited, and the scroll views around it.
    Size offer_;
    std::vector<detail::ScrollContext> scrolls_;
    // Counts the grids built for the offset of the scroll view around them.
    std::size_t scrollReads_ = 0;
    std::deque<std::vector<Element::Layer>> layerLists_;
};

}  // namespace vexo::ui
