#pragma once

// `EngineStartError`: why the engine could not set itself up in its home (a folder it cannot make
// or write, a socket it cannot bind, a port file it cannot write). The message names what failed,
// the path and the system's reason; the program prints it and leaves with a failing status.

#include <stdexcept>

namespace vexo::engine {

class EngineStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vexo::engine
