#pragma once

// View-local state and two-way bindings.
//
// `State<T>` is a member of a component view (a struct with `View body() const`). The layer keeps
// its value per identity of the component in the tree, so it survives re-evaluations of the
// parent, which build the struct afresh; it starts at the initial value when the component first
// appears and is dropped when the component leaves the tree. Reading it in a body makes the
// hosting view re-evaluate when it is written. A state outside any component keeps its own value.
//
// Actions may capture the state by value or capture `this`; both reach the same value.
//
// `Binding<T>` reads and writes a value somewhere else (a state, a model field).
//
// Main thread.

#include "Runtime/Observable.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace vexo::ui {

template <class T>
class Binding {
public:
    Binding(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}

    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }

    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

// A binding to an observable field: reading reports the read, writing sets the field.
template <class T>
Binding<T> binding(rt::Observable<T>& field) {
    return Binding<T>([&field] { return field.get(); }, [&field](T value) { field.set(std::move(value)); });
}

namespace detail {

struct StateCellBase {
    virtual ~StateCellBase();
};

template <class T>
struct StateCell final : StateCellBase {
    explicit StateCell(T value) : value(std::move(value)) {}
    rt::Observable<T> value;
};

// The cell of the state member at `self` inside a component in the tree (made with `make` when
// the component has none for it yet), or null when `self` lies in no such component.
std::shared_ptr<StateCellBase> bindState(const void* self,
                                         const std::function<std::shared_ptr<StateCellBase>()>& make);

}  // namespace detail

template <class T>
class State {
public:
    State() requires std::default_initializable<T> : initial_() {}
    State(T initial) : initial_(std::move(initial)) {}
    // A copy shares the value of the original once the original has one: after it was used, or
    // when the original lies in a component in the tree. A copy of an unused state outside the
    // tree (a component being passed around before it is shown) stays unused.
    State(const State& other) : initial_(other.initial_), cell_(other.sharedCell()) {}
    State& operator=(const State& other) {
        initial_ = other.initial_;
        cell_ = other.sharedCell();
        return *this;
    }

    const T& get() const { return cell().value.get(); }
    // Stores the value; readers are told only when it changed.
    void set(T value) const { cell().value.set(std::move(value)); }
    Binding<T> binding() const {
        auto shared = boundCell();
        return Binding<T>([shared] { return shared->value.get(); },
                          [shared](T value) { shared->value.set(std::move(value)); });
    }

private:
    detail::StateCell<T>& cell() const { return *boundCell(); }
    const std::shared_ptr<detail::StateCell<T>>& sharedCell() const {
        if (!cell_) {
            auto found = detail::bindState(this, [this] { return std::make_shared<detail::StateCell<T>>(initial_); });
            if (found) cell_ = std::static_pointer_cast<detail::StateCell<T>>(found);
        }
        return cell_;
    }
    const std::shared_ptr<detail::StateCell<T>>& boundCell() const {
        if (!sharedCell()) cell_ = std::make_shared<detail::StateCell<T>>(initial_);
        return cell_;
    }

    T initial_;
    mutable std::shared_ptr<detail::StateCell<T>> cell_;
};

// An observable field that tells its observers on every write, equal or not (for values whose
// every publication matters). Reads are tracked like those of `rt::Observable`.
template <class T>
class Notifying final : public rt::ObservableBase {
public:
    Notifying() = default;
    explicit Notifying(T value) : value_(std::move(value)) {}
    Notifying(const Notifying&) = delete;
    Notifying& operator=(const Notifying&) = delete;

    const T& get() const {
        const_cast<Notifying*>(this)->reportRead();
        return value_;
    }
    const T& peek() const { return value_; }
    void set(T value) {
        value_ = std::move(value);
        auto changes = changes_;
        changes->notify();
    }
    rt::Off onChange(std::function<void()> changed) override {
        return rt::detail::ObserverList<std::function<void()>>::add(changes_, std::move(changed));
    }

private:
    T value_{};
    std::shared_ptr<rt::detail::ObserverList<std::function<void()>>> changes_ =
        std::make_shared<rt::detail::ObserverList<std::function<void()>>>();
};

}  // namespace vexo::ui
