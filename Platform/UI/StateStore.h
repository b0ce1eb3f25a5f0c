#pragma once

// Where a hosting view keeps what outlives one evaluation: the state cells of each component
// place, the pressed state of buttons, and the native views shown, each by identity. Entries
// not visited by an evaluation are dropped after it.

#include "UI/NativeView.h"
#include "UI/RenderedTree.h"
#include "UI/State.h"
#include "UI/View.h"

#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexo::ui::detail {

struct KeptSubtree;

// What an equatable component built last: its value, the environment of its body and the body,
// with the observations of what the body read. `stale` once any of it changed. With them the
// elements evaluated from the body (`subtree`, absent when they hold what must be evaluated every
// time), with the observations of what their evaluation read; `subtreeStale` once any of that, or
// the state of a place inside, changed.
struct BodyCache {
    std::shared_ptr<ComponentHolderBase> holder;
    std::shared_ptr<const EnvironmentValues> environment;
    View body;
    std::vector<rt::Off> observations;
    bool stale = false;
    std::shared_ptr<const KeptSubtree> subtree;
    std::vector<rt::Off> subtreeObservations;
    bool subtreeStale = false;

    BodyCache() = default;
    BodyCache(const BodyCache&) = delete;
    BodyCache& operator=(const BodyCache&) = delete;
    ~BodyCache() {
        for (auto& off : observations) off();
        for (auto& off : subtreeObservations) off();
    }
};

struct ComponentStates {
    std::vector<std::pair<std::size_t, std::shared_ptr<StateCellBase>>> cells;
    std::uint64_t pass = 0;
    // What the cells made here call after each change: marks the body stale and the kept subtrees
    // holding this place out of date, then tells the store.
    std::shared_ptr<const std::function<void()>> changed;
    std::unique_ptr<BodyCache> body;
    // The equatable component whose kept subtree holds this place, set on each evaluation.
    std::weak_ptr<ComponentStates> enclosing;
    std::uint64_t identity = 0;
};

// The scroll view around what is being evaluated: its offset and viewport height along the
// vertical axis.
struct ScrollContext {
    double offset;
    double viewport;
    friend bool operator==(const ScrollContext&, const ScrollContext&) = default;
};

// What an equatable component's body evaluated to, kept while the component is skipped so the
// next tree takes its elements over instead of building them again. It holds what its elements
// point to, the component places evaluated inside it (kept alive with each evaluation that takes it
// over) and what the evaluation depended on beyond the body and its environment.
struct KeptSubtree {
    ElementStorage storage;
    Element* root = nullptr;
    // The component nodes of the root's wrappers that lie inside the body (a body that is itself
    // a component with modifiers); those outside follow.
    std::size_t innerWrappers = 0;
    std::size_t outerWrappers = 0;
    // Whether the outer ones carry no modifiers (then only their number needs comparing).
    bool plainWrappers = true;
    std::size_t elementCount = 0;
    std::uint64_t modifierKinds = 0;
    // The places first visited while it was built, and the component values evaluated then, but
    // for those of the kept subtrees inside it (in its storage).
    std::vector<std::shared_ptr<ComponentStates>> places;
    std::vector<ComponentHolderBase*> holders;
    // The last evaluation that took it over.
    mutable std::uint64_t takenIn = 0;
    // The environment around the root (what its elements point to lies in the subtree), the size
    // offered to it, and the scroll view around it when a grid inside read it.
    std::shared_ptr<const EnvironmentValues> environment;
    Size offered;
    std::optional<ScrollContext> scroll;
    bool readsScroll = false;
    // A native view inside: evaluated every time, so never taken over.
    bool evaluatedEveryTime = false;
    // The text fields inside, those of the kept subtrees in it too: their bindings may read what
    // nothing observes, so it is taken over only while each still gives the text it shows.
    std::vector<const Element*> fields;
};


// Marks the kept subtree of `states` and of every component around it that keeps one out of date.
void staleSubtrees(ComponentStates& states);

class StateStore {
public:
    struct NativeRecord {
        std::shared_ptr<NativeView> view;
        std::uint64_t pass = 0;
    };

    // `changed` is called after any change of a cell kept here.
    explicit StateStore(std::function<void()> changed)
        : changed_(std::make_shared<const std::function<void()>>(std::move(changed))) {}

    // The place of `identity`, kept through `pass`; `first` tells whether this is its first visit in it.
    const std::shared_ptr<ComponentStates>& component(std::uint64_t identity, std::uint64_t pass, bool& first);
    // The cell of its own of a place, for a value the layer keeps (a button's pressed state).
    template <class T>
    static StateCell<T>& cell(ComponentStates& states, T initial) {
        if (states.cells.empty()) {
            auto cell = std::make_shared<StateCell<T>>(std::move(initial));
            cell->changed = states.changed;
            states.cells.emplace_back(0, std::move(cell));
        }
        return static_cast<StateCell<T>&>(*states.cells.front().second);
    }
    // Calls what the store was made with: something the view shows changed.
    void changed() const { (*changed_)(); }
    const std::shared_ptr<const std::function<void()>>& changedFunction() const { return changed_; }
    // The cell of an existing place, or null.
    template <class T>
    StateCell<T>* existingCell(std::uint64_t identity) {
        auto it = components_.find(identity);
        if (it == components_.end() || it->second->cells.empty()) return nullptr;
        return static_cast<StateCell<T>*>(it->second->cells.front().second.get());
    }
    NativeRecord& native(std::uint64_t identity) { return natives_[identity]; }
    // The size the front last reported for an element. The front reports a size only when it differs
    // from the one it last reported for that element, so an element drawn again (a pane opened a
    // second time) starts from the size it was last told, not from the estimate.
    void noteReportedSize(std::uint64_t identity, Size size) { reportedSizes_[identity] = size; }
    std::optional<Size> lastReportedSize(std::uint64_t identity) const {
        auto it = reportedSizes_.find(identity);
        if (it == reportedSizes_.end()) return std::nullopt;
        return it->second;
    }
    // A place visited outside kept subtrees: looked at again after the next evaluation.
    void visitedOutside(std::shared_ptr<ComponentStates> states) { outside_.push_back(std::move(states)); }
    // A kept subtree no longer shown, unless the evaluation took it over after all.
    void lost(std::shared_ptr<const KeptSubtree> kept) { lost_.push_back(std::move(kept)); }
    // Drops the places `pass` neither visited nor kept in a subtree it took over; native views dropped
    // leave their superview. Only places that may have gone are looked at: those visited outside
    // kept subtrees the time before, and those of the kept subtrees lost.
    void sweep(std::uint64_t pass);

private:
    std::shared_ptr<const std::function<void()>> changed_;
    // Adds the places of a lost kept subtree, and of those inside it it did not take over, to `check`.
    void expand(const KeptSubtree& kept, std::uint64_t pass, std::vector<std::shared_ptr<ComponentStates>>& check);

    std::unordered_map<std::uint64_t, std::shared_ptr<ComponentStates>> components_;
    std::unordered_map<std::uint64_t, NativeRecord> natives_;
    std::unordered_map<std::uint64_t, Size> reportedSizes_;
    std::vector<std::shared_ptr<ComponentStates>> outside_;
    std::vector<std::shared_ptr<ComponentStates>> outsideBefore_;
    std::vector<std::shared_ptr<const KeptSubtree>> lost_;
};

// Makes the component value of `holder` the one whose body runs, so State members inside it find
// their values quickly, until destroyed.
class ComponentScope {
public:
    explicit ComponentScope(ComponentHolderBase& holder);
    ~ComponentScope();
    ComponentScope(const ComponentScope&) = delete;
    ComponentScope& operator=(const ComponentScope&) = delete;

    const char* base;
    std::size_t size;
    ComponentHolderBase* holder;

private:
    const ComponentScope* previous_;
};

// The component value, among those in the trees of live hosting views, that contains `address`.
ComponentHolderBase* findLiveHolder(const void* address);

}  // namespace vexo::ui::detail
