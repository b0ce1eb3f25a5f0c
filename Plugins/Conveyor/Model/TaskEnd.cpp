// Ending the model's tasks.

#include "Model/TaskEnd.h"

#include "Kit/MainThread.h"

#include "Runtime/Cancellation.h"

namespace vexo::conveyor {

// Sorts a task's failure by rethrowing it, as an exception_ptr cannot be inspected directly; null
// must return first, since rethrowing it is undefined.
void endQuietly(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const rt::CancelledError&) {
    } catch (...) {
        MainThread::loop().reportError(std::current_exception());
    }
}

}  // namespace vexo::conveyor
