// The error of a text that is not JSON.

#include "Base/JsonError.h"

#include <utility>

namespace vexo::base {

JsonError::JsonError(std::size_t position, std::string reason)
    : std::runtime_error("invalid JSON at byte " + std::to_string(position) + ": " + reason),
      position_(position),
      reason_(std::move(reason)) {}

}  // namespace vexo::base
