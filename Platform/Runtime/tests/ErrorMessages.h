#pragma once

// An error handler for the loop's tests that keeps the message of every error it is handed.

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace vexo::rt::testing {

inline std::function<void(std::exception_ptr)> collectMessages(std::vector<std::string>& messages) {
    return [&messages](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            messages.push_back(e.what());
        }
    };
}

}  // namespace vexo::rt::testing
