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

#include "UI/Export.h"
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

struct VEXO_UI_EXPORT StateCellBase {
    virtual ~StateCellBase();
    // Set on the cells a hosting view keeps: called after each change. Reads of those cells are
    // not tracked; the view they belong to is told directly.
    std::shared_ptr<const std::function<void()>> changed;
};

template <class T>
struct StateCell final : StateCellBase {
    explicit StateCell(T value) : value(std::move(value)) {}
    rt::Observable<T> value;

    const T& read() const { return changed ? value.peek() : value.get(); }
    void write(T newValue) {
        if (value.set(std::move(newValue)) && changed) (*changed)();
    }
};

// Where a state member looks for its component: only the one whose body runs, or also every
// component in the trees of live hosting views.
enum class Binding { running, anyLive };

// The cell of the state member at `self` inside a component in the tree (made with `make` when
// the component has none for it yet), or null when `self` lies in no such component.
std::shared_ptr<StateCellBase> bindState(const void* self, Binding binding,
                                         const std::function<std::shared_ptr<StateCellBase>()>& make);

// While a FreshCopies lives, copied states do not share their original's value.
bool copyingFresh();
class FreshCopies {
public:
    FreshCopies();
    ~FreshCopies();
    FreshCopies(const FreshCopies&) = delete;
    FreshCopies& operator=(const FreshCopies&) = delete;

private:
    bool previous_;
};

}  // namespace detail

template <class T>
class State {
public:
    State() requires std::default_initializable<T> : initial_() {}
    State(T initial) : initial_(std::move(initial)) {}
    // A copy shares the value of the original: a copy made in the body of the original's
    // component (an action's capture) reaches the value of its place. The layer's own copies
    // start afresh.
    State(const State& other) : initial_(other.initial_) {
        if (!detail::copyingFresh()) shared_ = other.shared_ ? other.shared_ : other.placed(detail::Binding::running);
    }
    State(State&& other) noexcept : initial_(std::move(other.initial_)), shared_(std::move(other.shared_)) {}
    State& operator=(const State& other) {
        initial_ = other.initial_;
        shared_ = detail::copyingFresh() ? nullptr
                                         : (other.shared_ ? other.shared_ : other.placed(detail::Binding::running));
        return *this;
    }
    State& operator=(State&& other) noexcept {
        initial_ = std::move(other.initial_);
        shared_ = std::move(other.shared_);
        return *this;
    }

    const T& get() const { return cell()->read(); }
    // Stores the value; readers are told only when it changed.
    void set(T value) const { cell()->write(std::move(value)); }
    Binding<T> binding() const {
        auto shared = cell();
        return Binding<T>([shared] { return shared->read(); }, [shared](T value) { shared->write(std::move(value)); });
    }

private:
    // The value of the component place this state lies in, or null outside components.
    std::shared_ptr<detail::StateCell<T>> placed(detail::Binding binding) const {
        auto found =
            detail::bindState(this, binding, [this] { return std::make_shared<detail::StateCell<T>>(initial_); });
        return std::static_pointer_cast<detail::StateCell<T>>(found);
    }
    std::shared_ptr<detail::StateCell<T>> cell() const {
        if (shared_) return shared_;
        if (auto found = placed(detail::Binding::anyLive)) return found;
        shared_ = std::make_shared<detail::StateCell<T>>(initial_);
        return shared_;
    }

    T initial_;
    // The value this state shares (a copy's, or one of its own outside components).
    mutable std::shared_ptr<detail::StateCell<T>> shared_;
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
        changes_.fire();
    }
    rt::Off onChange(std::function<void()> changed) override {
        return changes_.add(std::move(changed));
    }

private:
    T value_{};
    rt::ObserverList<> changes_;
};

}  // namespace vexo::ui
