#pragma once

// Something that runs closures on other threads: a ThreadPool or a SerialQueue.

#include "Runtime/Export.h"

#include <functional>

namespace vexo::rt {

class VEXO_RT_EXPORT Executor {
public:
    virtual ~Executor();
    // Any thread. `work` must not throw; an exception that escapes it is written to standard
    // error and dropped.
    virtual void execute(std::function<void()> work) = 0;
};

}  // namespace vexo::rt
