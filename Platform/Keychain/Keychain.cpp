// Generic password items: reading, listing, saving and removing them under the folder's lock.

#include "Keychain/Keychain.h"

#include <algorithm>

#include "Base/UserFolders.h"
#include "Base/Utf8Repair.h"
#include "KeychainFiles.h"
#include "KeychainItems.h"

namespace vexo::keychain {

namespace {

// Keeps secrets as sealed values in one items file, found by service and account. Reading,
// listing, saving and removing all prepare the folder, take its lock and parse the whole file;
// changes write it back whole. Lookups share the lock, while save and remove hold it exclusively
// from the read to the rewrite, so that no other writer's change is lost in between. The sealing
// key has a file of its own, needed only to seal or open a value. A missing item comes back as an
// empty result or false, an unreadable one as a KeychainError.
void requireUtf8(std::string_view text, std::string_view what) {
    if (base::repairUtf8(text) != text) throw std::invalid_argument("A keychain " + std::string(what) + " must be UTF-8");
}

// No items file means no items. An error from parsing passes through to the caller; only save
// handles a damaged file itself.
std::vector<StoredItem> loadItems(const KeychainFiles& files) {
    std::optional<std::string> text = readItemsFile(files);
    return text ? parseItems(*text) : std::vector<StoredItem>{};
}

// Reads the key only once there is an item to open, so looking for an absent item works without
// one. The service and account are part of what is authenticated, so a value copied under another
// name fails here too.
std::vector<std::uint8_t> openItem(const KeychainFiles& files, const StoredItem& item) {
    std::unique_ptr<SealingKey> key = readKey(files);
    if (!key)
        throw KeychainError(KeychainError::Reason::undecryptable,
                            "The keychain key file is missing, so the item of \"" + item.service + "\" cannot be read");
    std::optional<std::vector<std::uint8_t>> plain = open(*key, item.service, item.account, item.value);
    if (!plain)
        throw KeychainError(KeychainError::Reason::undecryptable,
                            "The keychain item of \"" + item.service + "\" fails its authentication");
    return std::move(*plain);
}

bool matches(const StoredItem& item, std::string_view service, std::string_view account) {
    return item.service == service && item.account == account;
}

}  // namespace

KeychainError::KeychainError(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}

// Only notes the path; nothing on disk is touched until an operation prepares the folder.
Keychain::Keychain(const std::filesystem::path& dataFolder) : folder_(dataFolder / "Keychain") {}

std::filesystem::path Keychain::defaultDataFolder() { return base::dataHome() / "VEXO"; }

// An empty result means there is no such item; one that exists but cannot be opened throws, so a
// caller can tell the two apart.
std::optional<std::vector<std::uint8_t>> Keychain::read(std::string_view service, std::string_view account) const {
    KeychainFiles files{folder_};
    if (!prepareFolder(files, false)) return std::nullopt;
    FolderLock lock(files, FolderLock::Mode::shared);
    std::vector<StoredItem> items = loadItems(files);
    auto found = std::find_if(items.begin(), items.end(), [&](const StoredItem& item) { return matches(item, service, account); });
    if (found == items.end()) return std::nullopt;
    return openItem(files, *found);
}

std::optional<KeychainItem> Keychain::findAny(std::string_view service) const {
    KeychainFiles files{folder_};
    if (!prepareFolder(files, false)) return std::nullopt;
    FolderLock lock(files, FolderLock::Mode::shared);
    std::vector<StoredItem> items = loadItems(files);
    const StoredItem* first = nullptr;
    for (const StoredItem& item : items) {
        // Takes the smallest account name, so the answer does not hang on the order in the file:
        // "bob" before "amy" still gives "amy". Among duplicates the strict comparison keeps the
        // first, the one read would find.
        if (item.service == service && (!first || item.account < first->account)) first = &item;
    }
    if (!first) return std::nullopt;
    return KeychainItem{first->account, openItem(files, *first)};
}

// Gives names only and opens no value, so it works even when the key is gone.
std::vector<std::string> Keychain::accounts(std::string_view service) const {
    KeychainFiles files{folder_};
    if (!prepareFolder(files, false)) return {};
    FolderLock lock(files, FolderLock::Mode::shared);
    std::vector<std::string> names;
    for (StoredItem& item : loadItems(files)) {
        if (item.service == service) names.push_back(std::move(item.account));
    }
    std::sort(names.begin(), names.end());
    // unique drops only neighbours that are equal, hence the sort before it: b, a, b becomes a, b,
    // b and then a, b.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void Keychain::save(std::string_view service, std::string_view account, std::span<const std::uint8_t> secret) {
    // Both names are checked before the folder is touched, so a refused one leaves nothing behind.
    requireUtf8(service, "service");
    requireUtf8(account, "account");
    KeychainFiles files{folder_};
    prepareFolder(files, true);
    FolderLock lock(files, FolderLock::Mode::exclusive);

    std::vector<StoredItem> items;
    // True while an items file with readable content is in its place; once it has been moved aside
    // it must not be moved again below.
    bool haveItemsFile = false;
    if (std::optional<std::string> text = readItemsFile(files)) {
        haveItemsFile = true;
        try {
            items = parseItems(*text);
        } catch (const KeychainError& error) {
            // Only damage is a reason to start afresh. Any other error leaves the file where it is
            // and ends the save.
            if (error.reason() != KeychainError::Reason::damaged) throw;
            keepAside(files.items());
            haveItemsFile = false;
        }
    }

    std::unique_ptr<SealingKey> key;
    try {
        key = readKey(files);
    } catch (const KeychainError& error) {
        if (error.reason() != KeychainError::Reason::undecryptable) throw;
        // The key stays null after this, so an unusable key file is handled like a missing one.
        keepAside(files.key());
    }
    if (!key) {
        // Items sealed under a key that is gone can never be read again; they go aside whole
        // rather than sit beside items of the new key.
        if (haveItemsFile && !items.empty()) keepAside(files.items());
        // Without this the rewrite would carry over values that the new key cannot open.
        items.clear();
        key = createKey(files);
    }

    SealedValue sealed = seal(*key, service, account, secret);
    auto found = std::find_if(items.begin(), items.end(), [&](const StoredItem& item) { return matches(item, service, account); });
    if (found == items.end()) {
        items.push_back({std::string(service), std::string(account), std::move(sealed)});
    } else {
        // The first match takes the new value and later ones go: with entries A, B, A the result
        // is A, B. The search for duplicates starts behind the match, so it stays valid.
        found->value = std::move(sealed);
        items.erase(std::remove_if(std::next(found), items.end(),
                                   [&](const StoredItem& item) { return matches(item, service, account); }),
                    items.end());
    }
    writeItemsFile(files, serializeItems(items));
}

void Keychain::save(std::string_view service, std::string_view account, std::string_view secret) {
    save(service, account, std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()));
}

// Removes every match, since a duplicate left behind would turn up in the next read. It needs no
// key, and the file is not rewritten when nothing matched. A damaged file makes it throw, where
// save would set the file aside.
bool Keychain::remove(std::string_view service, std::string_view account) {
    KeychainFiles files{folder_};
    if (!prepareFolder(files, false)) return false;
    FolderLock lock(files, FolderLock::Mode::exclusive);
    std::vector<StoredItem> items = loadItems(files);
    auto end = std::remove_if(items.begin(), items.end(), [&](const StoredItem& item) { return matches(item, service, account); });
    if (end == items.end()) return false;
    items.erase(end, items.end());
    writeItemsFile(files, serializeItems(items));
    return true;
}

}  // namespace vexo::keychain
