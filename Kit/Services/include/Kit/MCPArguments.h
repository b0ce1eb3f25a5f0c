#pragma once

// The one check of an agent's tool arguments, which the host runs on every call before the tool's
// own code: against the tool's input schema (a JSON Schema object) each argument is of the type the
// schema declares (an integer a whole number in the range of 64-bit integers, every number finite
// and within the schema's `minimum` and `maximum`), every argument the schema requires is there,
// every text is within the schema's `maxLength` or `MCPLimits::text`, every name or title within
// `MCPLimits::name` and free of control characters, every list within the schema's `maxItems` or
// `MCPLimits::list`. Arguments the schema does not name meet the same bounds. A null argument
// counts as absent. Pure; any thread.

#include "Kit/Export.h"
#include "Kit/JSONValue.h"

#include <map>
#include <string>

namespace vexo {

// Throws MCPToolError naming the first argument refused and the rule ("name is longer than 200
// characters."); returns when every argument passes.
VEXO_EXPORT void checkToolArguments(const JSONValue& schema, const std::map<std::string, JSONValue>& arguments);

}  // namespace vexo
