// A terminal that records its input.

#include "Testing/FakeTerminal.h"

namespace vexo::testing {

void FakeTerminal::raise(const TerminalEvent& event) {
    if (handler_) handler_(event);
}

void FakeTerminal::close() {
    closed = true;
    ++closeCount;
    running = false;
}

}  // namespace vexo::testing
