// Compact one-line JSON text for the core's messages.

#include "JsonLine.h"

#include "Base/JsonWriter.h"

namespace vexo::core {

std::string jsonLine(const base::Json& value) {
    // The core builds its messages from strings and integers only, so writing cannot fail.
    return base::writeJson(value, {.slash = base::JsonSlash::plain}).value_or("null");
}

base::Json stringArray(const std::vector<std::string>& words) {
    base::Json array = base::Json::array();
    for (const std::string& word : words) array.asArray()->emplace_back(word);
    return array;
}

}  // namespace vexo::core
