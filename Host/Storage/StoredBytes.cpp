// Bytes as JSON values in the host's files.

#include "Storage/StoredBytes.h"

#include "Base/Base64.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <string_view>

namespace vexo::host {

namespace {

// The value moved in: an initializer list would copy it, and a stored value may be a large tree.
base::Json holding(std::string kind, base::Json value) {
    base::JsonObject members;
    members.push_back({std::move(kind), std::move(value)});
    return base::Json(std::move(members));
}

// The stored form, and its compact text in `text` when given.
base::Json stored(const std::vector<std::uint8_t>& bytes, std::string* text) {
    std::string_view given(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    try {
        base::Json value = base::parseJson(given);
        if (base::writeJson(value) == given) {
            if (text) {
                text->clear();
                text->reserve(given.size() + 9);
                text->append(R"({"json":)").append(given).append("}");
            }
            return holding("json", std::move(value));
        }
    } catch (const std::exception&) {
        // Not JSON: kept as base64 below.
    }
    base::Json kept = holding("base64", base::base64Encode(bytes));
    if (text) *text = *base::writeJson(kept);
    return kept;
}

}  // namespace

base::Json storedBytes(const std::vector<std::uint8_t>& bytes) { return stored(bytes, nullptr); }

base::Json storedBytes(const std::vector<std::uint8_t>& bytes, std::string& text) { return stored(bytes, &text); }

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
