// Starting the room connection's tasks on the main loop.

#include "Room/RoomTasks.h"

#include "Kit/MainThread.h"

namespace chambers {

void startTask(vexo::rt::Task<void> task, vexo::rt::CancellationToken token) {
    vexo::rt::spawn(vexo::MainThread::loop(), std::move(task), std::move(token), [](std::exception_ptr) {});
}

}  // namespace chambers
