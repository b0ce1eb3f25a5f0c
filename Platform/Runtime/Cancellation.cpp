// Cancellation sources, tokens and the error a cancelled task throws.

#include "Runtime/Cancellation.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace vexo::rt {

namespace detail {

// A source and its tokens share one CancellationState, whose mutex guards the flag and the
// registered callbacks. Cancelling sets the flag once and runs the callbacks in the order they
// were registered; registering after that runs the callback at once, on the caller's thread. A
// token without state reports no cancellation and drops the callback it is given.
class CancellationState {
public:
    std::mutex mutex;
    bool cancelled = false;
    std::uint64_t nextID = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

}  // namespace detail

CancelledError::CancelledError() : std::runtime_error("The task was cancelled.") {}

CancelledError::~CancelledError() = default;

bool CancellationToken::isCancelled() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

Off CancellationToken::onCancel(std::function<void()> callback) const {
    if (!state_) return [] {};
    std::uint64_t id;
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->cancelled) {
            id = ++state_->nextID;
            state_->callbacks.emplace(id, std::move(callback));
            // Held weakly, so keeping the remover does not keep the state alive.
            return [weak = std::weak_ptr<detail::CancellationState>(state_), id] {
                auto state = weak.lock();
                if (!state) return;
                std::lock_guard lock(state->mutex);
                state->callbacks.erase(id);
            };
        }
    }
    // The lock is released by now, so the callback may itself use this token; std::mutex cannot be
    // locked twice by one thread.
    callback();
    return [] {};
}

void CancellationToken::throwIfCancelled() const {
    if (isCancelled()) throw CancelledError();
}

CancellationSource::CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

CancellationToken CancellationSource::token() const { return CancellationToken{state_}; }

void CancellationSource::cancel() const {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        // A callback registered before this swap runs below, and one registered later finds the
        // flag set and runs in onCancel, so each is run by one side only.
        callbacks.swap(state_->callbacks);
    }
    for (auto& [id, callback] : callbacks) callback();
}

bool CancellationSource::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

}  // namespace vexo::rt
