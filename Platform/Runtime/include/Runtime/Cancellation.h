#pragma once

// Cooperative cancellation. A `CancellationSource` is held by whoever may cancel (a plug-in scope
// cancels its tasks when disposed); the `CancellationToken`s it hands out are held by the work.
// Both are cheap shared handles and safe from any thread. Callbacks run on the cancelling thread.

#include "Runtime/Export.h"
#include "Runtime/Off.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace vexo::rt {

// Thrown inside a cancelled task at its next suspension point.
class VEXO_RT_EXPORT CancelledError : public std::runtime_error {
public:
    CancelledError();
    ~CancelledError() override;
};

namespace detail {
class CancellationState;
}

class CancellationToken {
public:
    // A token that is never cancelled.
    CancellationToken() = default;

    bool isCancelled() const;
    bool canBeCancelled() const { return state_ != nullptr; }
    // Runs `callback` once when the source cancels; at once, before returning, when it already
    // has. The Off removes a callback that has not run.
    Off onCancel(std::function<void()> callback) const;
    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource {
public:
    CancellationSource();

    CancellationToken token() const;
    // Marks the tokens cancelled and runs their callbacks; later calls do nothing.
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace vexo::rt
