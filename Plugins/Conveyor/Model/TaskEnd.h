#pragma once

// The end of a task the model starts: a cancelled task ends quietly; any other escaped failure
// goes to the main loop's error handler.

#include <exception>

namespace vexo::conveyor {

void endQuietly(std::exception_ptr error);

}  // namespace vexo::conveyor
