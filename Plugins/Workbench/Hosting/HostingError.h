#pragma once

// The hosting side's own refusal: one user-facing text and nothing else.

#include <stdexcept>
#include <string>

namespace vexo::workbench {

class HostingError : public std::runtime_error {
public:
    explicit HostingError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

}  // namespace vexo::workbench
