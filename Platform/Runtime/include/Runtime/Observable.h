#pragma once

// Observable fields for models: `Observable<T>` holds a value and tells its observers when a
// write changes it (compared with operator==); a write of an equal value tells no one. Observers
// get an Off and may stop observing, or start others, while being told; an observer added during
// a notification is told from the next change on.
//
// Reads can be tracked: while a `TrackReads` is alive on a thread, every `get()` of an observable
// on that thread is reported to its ReadTracker (a view layer learns which models a view read and
// observes them with `onChange`).
//
// Main thread only. Offs stay safe after the observable is gone.

#include "Runtime/Export.h"
#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <functional>
#include <utility>

namespace vexo::rt {

class VEXO_RT_EXPORT ObservableBase {
public:
    virtual ~ObservableBase();
    // Calls `changed` after every change of the value.
    virtual Off onChange(std::function<void()> changed) = 0;

protected:
    void reportRead() const;
};

class VEXO_RT_EXPORT ReadTracker {
public:
    virtual void didRead(ObservableBase& observable) = 0;

protected:
    ~ReadTracker() = default;
};

// Reports reads to `tracker` on this thread until destroyed; restores the previous tracker.
class TrackReads {
public:
    explicit TrackReads(ReadTracker& tracker);
    ~TrackReads();
    TrackReads(const TrackReads&) = delete;
    TrackReads& operator=(const TrackReads&) = delete;

private:
    ReadTracker* previous_;
};

template <class T>
class Observable final : public ObservableBase {
public:
    Observable() = default;
    explicit Observable(T value) : value_(std::move(value)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const {
        reportRead();
        return value_;
    }
    // The value without reporting a read.
    const T& peek() const { return value_; }

    // Stores `value`; when it differs from the old one, tells the observers (with the value as
    // stored now: an observer that writes again makes the later ones see the newer value).
    // Returns whether it changed.
    bool set(T value) {
        if (value == value_) return false;
        value_ = std::move(value);
        // Copies share the observers and keep them while an observer destroys this observable.
        auto observers = observers_;
        auto changes = changes_;
        observers.fire(value_);
        changes.fire();
        return true;
    }

    // Changes the value in place through `edit` and tells the observers if it differs after.
    template <class Edit>
    bool update(Edit&& edit) {
        T copy = value_;
        std::forward<Edit>(edit)(copy);
        return set(std::move(copy));
    }

    // Changes the value in place through `edit` and tells the observers whatever it did: for
    // large values (a list of records) where comparing or copying the whole value would cost
    // more than a needless notice.
    template <class Edit>
    void mutate(Edit&& edit) {
        std::forward<Edit>(edit)(value_);
        auto observers = observers_;
        auto changes = changes_;
        observers.fire(value_);
        changes.fire();
    }

    Off observe(std::function<void(const T&)> observer) { return observers_.add(std::move(observer)); }
    Off onChange(std::function<void()> changed) override { return changes_.add(std::move(changed)); }

private:
    T value_{};
    ObserverList<const T&> observers_;
    ObserverList<> changes_;
};

}  // namespace vexo::rt
