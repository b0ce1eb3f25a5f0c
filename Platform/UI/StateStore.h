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

// What an equatable component built last: its value, the environment of its body and the body,
// with the observations of what the body read. `stale` once any of it changed.
struct BodyCache {
    std::shared_ptr<ComponentHolderBase> holder;
    EnvironmentValues environment;
    View body;
    std::vector<rt::Off> observations;
    bool stale = false;

    BodyCache() = default;
    BodyCache(const BodyCache&) = delete;
    BodyCache& operator=(const BodyCache&) = delete;
    ~BodyCache() {
        for (auto& off : observations) off();
    }
};

struct ComponentStates {
    std::vector<std::pair<std::size_t, std::shared_ptr<StateCellBase>>> cells;
    std::uint64_t pass = 0;
    // What the cells made here call after each change: marks the body stale, then tells the store.
    std::shared_ptr<const std::function<void()>> changed;
    std::unique_ptr<BodyCache> body;
};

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
    // A cell of its own for a value the layer keeps (a button's pressed state).
    template <class T>
    StateCell<T>& cell(std::uint64_t identity, std::uint64_t pass, T initial) {
        const auto& states = component(identity, pass);
        if (states->cells.empty()) {
            auto cell = std::make_shared<StateCell<T>>(std::move(initial));
            cell->changed = changed_;
            states->cells.emplace_back(0, std::move(cell));
        }
        return static_cast<StateCell<T>&>(*states->cells.front().second);
    }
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
