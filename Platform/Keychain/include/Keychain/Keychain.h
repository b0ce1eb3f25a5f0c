#pragma once

// Generic password items: a secret kept under a service name and an account name, for feed
// credentials and the signed-in account's token.
//
// The items live in one private file (mode 0600) in the folder "Keychain" (mode 0700) of the data
// folder; each value is sealed with AES-256-GCM under a random nonce of its own, bound to its
// service and account, with a key of 32 random bytes kept in a second private file that is made on
// the first write. Every operation holds a lock on a lock file in that folder for its read or its
// read-modify-write, so threads and processes may share the items. Writes replace the file
// atomically. A file or a value that cannot be read back is reported as a `KeychainError`: it is
// never dropped or written over (a damaged file is kept aside before a new one is written).
// Nothing here logs, and no error message carries a secret.
//
// A `Keychain` holds only its folder's path: a plain value, used from any thread. Every operation
// blocks on the disk and on other writers: call it off the main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::keychain {

class KeychainError : public std::runtime_error {
public:
    enum class Reason {
        unreadable,     // a file could not be read or written (the system's reason is in the message)
        damaged,        // the items file is not in the expected form
        undecryptable,  // a value fails its authentication, or the key that sealed it is gone
        unsupported,    // the items file was written by a newer format
    };

    KeychainError(Reason reason, const std::string& message);
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

struct KeychainItem {
    std::string account;
    std::vector<std::uint8_t> secret;
    bool operator==(const KeychainItem&) const = default;
};

class Keychain {
public:
    // Keeps its files in dataFolder/"Keychain".
    explicit Keychain(const std::filesystem::path& dataFolder = defaultDataFolder());

    // The application's data folder, dataHome()/"VEXO".
    static std::filesystem::path defaultDataFolder();

    const std::filesystem::path& folder() const noexcept { return folder_; }

    // The secret of the item, or nothing when there is no such item.
    std::optional<std::vector<std::uint8_t>> read(std::string_view service, std::string_view account) const;

    // One item of the service whatever its account (the first in account order), or nothing.
    std::optional<KeychainItem> findAny(std::string_view service) const;

    // The accounts that have an item of the service, in ascending byte order.
    std::vector<std::string> accounts(std::string_view service) const;

    // Adds the item, or replaces the secret of an existing one. Service and account must be valid
    // UTF-8 (std::invalid_argument otherwise).
    void save(std::string_view service, std::string_view account, std::span<const std::uint8_t> secret);
    void save(std::string_view service, std::string_view account, std::string_view secret);

    // Removes the item; false when there was none.
    bool remove(std::string_view service, std::string_view account);

private:
    std::filesystem::path folder_;
};

}  // namespace vexo::keychain
