#pragma once

// The error of a thread move; what() is the user-facing message. Any thread.

#include "Kit/Export.h"

#include <stdexcept>
#include <string>

namespace vexo {

class VEXO_EXPORT ThreadMoveError : public std::runtime_error {
public:
    explicit ThreadMoveError(const std::string& description) : std::runtime_error(description) {}
    ~ThreadMoveError() override;

    std::string description() const { return what(); }
};

}  // namespace vexo
