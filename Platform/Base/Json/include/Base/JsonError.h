#pragma once

// The error thrown when a text is not JSON: where it went wrong (a byte offset into the text)
// and why.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace vexo::base {

class JsonError : public std::runtime_error {
public:
    // what() reads "invalid JSON at byte 12: trailing comma" (with the reason given here).
    JsonError(std::size_t position, std::string reason);

    std::size_t position() const noexcept { return position_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::size_t position_;
    std::string reason_;
};

}  // namespace vexo::base
