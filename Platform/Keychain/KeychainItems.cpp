// Reading and writing the keychain's items file.

#include "KeychainItems.h"

#include "Base/Base64.h"
#include "Base/Json.h"
#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Keychain/Keychain.h"

namespace vexo::keychain {

namespace {

// Converts between the items file's text and a list of StoredItem, with the sealed bytes carried
// as base64. Parsing checks the form and the sizes but does no decryption, so a value with a wrong
// tag passes here and fails later in open. The first fault found ends parsing with a
// KeychainError. Item order and duplicates pass through both directions as they stand.
constexpr std::int64_t kVersion = 1;

[[noreturn]] void damaged(const std::string& what) {
    throw KeychainError(KeychainError::Reason::damaged, "The keychain file is damaged: " + what);
}

// The result refers into the parsed tree, so the tree must outlive it. A missing member and one
// that is not a string are treated alike.
const std::string& stringMember(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    if (!text) damaged("an item lacks \"" + std::string(key) + "\"");
    return *text;
}

std::vector<std::uint8_t> bytesMember(const base::Json& object, std::string_view key) {
    std::optional<std::vector<std::uint8_t>> bytes = base::base64Decode(stringMember(object, key));
    if (!bytes) damaged("an item's \"" + std::string(key) + "\" is not base64");
    // Dereferencing the optional gives an lvalue, so without the move the vector would be copied.
    return std::move(*bytes);
}

}  // namespace

std::vector<StoredItem> parseItems(std::string_view text) {
    base::Json root;
    try {
        root = base::parseJson(text);
    } catch (const base::JsonError&) {
        damaged("it is not JSON");
    }
    if (!root.asObject()) damaged("it is not a JSON object");
    const base::Json* version = root.find("version");
    std::optional<std::int64_t> number = version ? version->asInt64() : std::nullopt;
    if (!number) damaged("it has no version");
    // Checked before the item list, so a file of version 2 whose items look different is reported
    // as unsupported, not damaged. Any number other than 1 ends up here.
    if (*number != kVersion)
        throw KeychainError(KeychainError::Reason::unsupported,
                            "The keychain file has version " + std::to_string(*number) + ", which this build cannot read");
    const base::Json* list = root.find("items");
    if (!list || !list->asArray()) damaged("it has no item list");

    std::vector<StoredItem> items;
    for (const base::Json& entry : *list->asArray()) {
        if (!entry.asObject()) damaged("an item is not a JSON object");
        // Braced initializers run left to right, so an item lacking several members is reported
        // for the first of them in this order.
        StoredItem item{stringMember(entry, "service"), stringMember(entry, "account"),
                        {bytesMember(entry, "nonce"), bytesMember(entry, "value")}};
        // An empty secret seals to the 16-byte tag alone, so exactly 16 bytes is valid. A nonce of
        // "AAAA" decodes to 3 bytes instead of 12 and is refused.
        if (item.value.nonce.size() != kNonceSize || item.value.sealed.size() < kTagSize)
            damaged("an item's sealed value has the wrong size");
        items.push_back(std::move(item));
    }
    return items;
}

std::string serializeItems(const std::vector<StoredItem>& items) {
    base::JsonArray list;
    list.reserve(items.size());
    for (const StoredItem& item : items) {
        list.push_back(base::Json::object({{"service", item.service},
                                           {"account", item.account},
                                           {"nonce", base::base64Encode(item.value.nonce)},
                                           {"value", base::base64Encode(item.value.sealed)}}));
    }
    // The list is moved into the root, so it must not be used after this.
    base::Json root = base::Json::object({{"version", kVersion}, {"items", base::Json(std::move(list))}});
    std::optional<std::string> text =
        base::writeJson(root, {.layout = base::JsonLayout::pretty, .slash = base::JsonSlash::plain});
    // Only strings and an integer: writing cannot fail.
    return *text + "\n";
}

}  // namespace vexo::keychain
