#pragma once

// The user-facing text of any error the hosting side meets.

#include <exception>
#include <string>

namespace vexo::workbench {

// An account refusal, an unreachable service or a sign-out in the hosting side's words; a
// HostingError's message; any other error's own text.
std::string describeHostingError(std::exception_ptr error);

}  // namespace vexo::workbench
