// Starting spawned tasks on the main loop and reporting how they ended.

#include "Runtime/Task.h"

#include "LoopCore.h"

#include "Runtime/Resumption.h"

namespace vexo::rt::detail {

namespace {

// Finds the type by rethrowing, so `error` must not be null; the caller tests that first.
bool isCancellation(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void spawnDetached(MainLoop& loop, std::coroutine_handle<> handle, PromiseBase& promise,
                   CancellationToken token, TaskCompletion onDone) {
    // Held weakly, so neither callback below keeps the core alive; both do nothing once it is
    // gone.
    std::weak_ptr<LoopCore> weak = loop.core_;
    std::uint64_t rootID = loop.core_->addRoot(handle);
    promise.context = TaskContext{&loop, token};
    promise.onFinish = [weak, rootID, &promise, onDone = std::move(onDone)]() mutable {
        // Copied before the root is destroyed, as the promise holding it goes too.
        std::exception_ptr error = promise.error;
        auto core = weak.lock();
        if (!core) return;
        core->destroyRoot(rootID);  // the promise is gone from here on
        if (onDone) {
            try {
                onDone(error);
            } catch (...) {
                core->reportError(std::current_exception());
            }
        } else if (error && !isCancellation(error)) {
            core->reportError(error);
        }
    };
    loop.core_->posts->post(Resumption(handle, [weak, rootID, &promise, token = std::move(token)] {
        auto core = weak.lock();
        if (!core) return;
        // Looked up by ID because the root may be gone by the time this runs; `promise` is valid
        // only past this check.
        auto frame = core->root(rootID);
        if (!frame) return;
        // Cancelled before its first step: the body is skipped and `onDone` still gets
        // CancelledError.
        if (token.isCancelled()) {
            promise.error = std::make_exception_ptr(CancelledError());
            // Moved out first, since the call destroys the promise that would otherwise own the
            // running function.
            auto finish = std::move(promise.onFinish);
            finish();
            return;
        }
        frame.resume();
    }));
}

}  // namespace vexo::rt::detail
