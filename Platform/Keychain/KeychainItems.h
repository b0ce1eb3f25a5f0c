#pragma once

// The items file's form: a JSON object {"version": 1, "items": [...]}, each item an object with
// "service", "account", "nonce" and "value" (the last two base64). Reading is strict: anything
// else is a damaged file, never a partly read one.

#include <string>
#include <string_view>
#include <vector>

#include "KeychainCipher.h"

namespace vexo::keychain {

struct StoredItem {
    std::string service;
    std::string account;
    SealedValue value;
};

// Throws KeychainError (damaged, or unsupported for a version other than 1).
std::vector<StoredItem> parseItems(std::string_view text);

std::string serializeItems(const std::vector<StoredItem>& items);

}  // namespace vexo::keychain
