#pragma once

// The texts of a refused tool argument, shared by the host's check of a call and the typed reads
// of MCPCall, so that both say the same of the same fault. Each names the argument as the agent
// wrote it ("body.shots[0].path").

#include "Kit/JSONValue.h"

#include <cmath>
#include <string>
#include <string_view>

namespace vexo::arguments {

inline std::string isRequired(const std::string& field) { return field + " is required."; }

inline std::string mustBe(const std::string& field, std::string_view kind) {
    return field + " must be " + std::string(kind) + ".";
}

inline std::string outOfRange(const std::string& field) { return field + " is out of range."; }

// The whole number a number argument holds; throws MCPToolError otherwise (a fraction, or a value
// beyond 64 bits or not finite).
std::int64_t wholeNumber(const JSONValue& value, const std::string& field);

}  // namespace vexo::arguments
