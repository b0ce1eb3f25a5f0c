// A loop callback that resumes a coroutine, and where that coroutine's code lies.

#include "Runtime/Resumption.h"

namespace vexo::rt::detail {

namespace {

// GCC and Clang both lay a coroutine frame out with the resume function's address first (the
// layout `std::coroutine_handle::resume` itself relies on); a finished frame holds null there.
const void* codeOf(std::coroutine_handle<> frame) {
    if (!frame) return nullptr;
    return *static_cast<void* const*>(frame.address());
}

}  // namespace

Resumption::Resumption(std::coroutine_handle<> frame, std::function<void()> resume)
    : code_(codeOf(frame)), resume_(std::move(resume)) {}

}  // namespace vexo::rt::detail
