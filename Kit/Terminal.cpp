// The host terminal's base.

#include "Kit/Terminal.h"

namespace vexo {

TerminalBackend::~TerminalBackend() = default;

}  // namespace vexo
