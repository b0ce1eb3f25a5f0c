// The binding of the main loop that the kit's main-thread services use.

#include "Kit/MainThread.h"

#include <cstdio>
#include <cstdlib>

namespace vexo {

namespace {

rt::MainLoop* boundLoop = nullptr;

}  // namespace

rt::MainLoop& MainThread::loop() {
    if (!boundLoop) {
        std::fputs("VEXOKit: no main loop is bound (bind one with vexo::MainThread::Binding)\n", stderr);
        std::abort();
    }
    return *boundLoop;
}

bool MainThread::isBound() { return boundLoop != nullptr; }

MainThread::Binding::Binding(rt::MainLoop& loop) : previous_(boundLoop), views_(loop) { boundLoop = &loop; }

MainThread::Binding::~Binding() { boundLoop = previous_; }

}  // namespace vexo
