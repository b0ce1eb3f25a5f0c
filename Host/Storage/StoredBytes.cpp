// Bytes as JSON values in the host's files.

#include "Storage/StoredBytes.h"

#include "Base/Base64.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <string_view>

namespace vexo::host {

base::Json storedBytes(const std::vector<std::uint8_t>& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    try {
        base::Json value = base::parseJson(text);
        if (base::writeJson(value) == text) return base::Json::object({{"json", std::move(value)}});
    } catch (const std::exception&) {
        // Not JSON: kept as base64 below.
    }
    return base::Json::object({{"base64", base::base64Encode(bytes)}});
}

std::optional<std::vector<std::uint8_t>> bytesFromStored(const base::Json& stored) {
    if (const base::Json* json = stored.find("json")) {
        std::optional<std::string> text = base::writeJson(*json);
        if (!text) return std::nullopt;
        return std::vector<std::uint8_t>(text->begin(), text->end());
    }
    if (const base::Json* base64 = stored.find("base64"))
        if (const std::string* text = base64->asString()) return base::base64Decode(*text);
    return std::nullopt;
}

}  // namespace vexo::host
