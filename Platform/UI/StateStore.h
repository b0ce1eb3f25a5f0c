#pragma once

// Where a hosting view keeps what outlives one evaluation: the state cells of each component
// place, the pressed state of buttons, and the native views shown, each by identity. Entries
// not visited by an evaluation are dropped after it.

#include "UI/NativeView.h"
#include "UI/State.h"
#include "UI/View.h"

#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <memory>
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

    const std::shared_ptr<ComponentStates>& component(std::uint64_t identity, std::uint64_t pass);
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
    // Drops what `pass` did not visit; native views dropped leave their superview.
    void sweep(std::uint64_t pass);

private:
    std::shared_ptr<const std::function<void()>> changed_;
    std::unordered_map<std::uint64_t, std::shared_ptr<ComponentStates>> components_;
    std::unordered_map<std::uint64_t, NativeRecord> natives_;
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
