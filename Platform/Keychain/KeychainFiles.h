#pragma once

// The keychain's folder and its three files: "items.json" (the sealed items), "key" (the sealing
// key) and "lock" (what readers and writers lock). The folder is private to the user (0700) and
// each file 0600; a folder owned by someone else is refused.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "KeychainCipher.h"

namespace vexo::keychain {

struct KeychainFiles {
    std::filesystem::path folder;

    std::filesystem::path items() const { return folder / "items.json"; }
    std::filesystem::path key() const { return folder / "key"; }
    std::filesystem::path lock() const { return folder / "lock"; }
};

// Checks the folder (a real folder of this user, its mode tightened to 0700). With `create`, a
// missing folder (and its parents) is made; without, a missing folder gives false.
bool prepareFolder(const KeychainFiles& files, bool create);

// An flock(2) on the lock file, held until destroyed. Each lock opens the file anew, so two
// threads of one process exclude each other as two processes do. A shared lock needs no write
// access; in a folder where the lock file is missing and cannot be made it holds nothing.
class FolderLock {
public:
    enum class Mode { shared, exclusive };
    FolderLock(const KeychainFiles& files, Mode mode);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// The items file's text; nothing when there is no file.
std::optional<std::string> readItemsFile(const KeychainFiles& files);
void writeItemsFile(const KeychainFiles& files, const std::string& text);

// Renames a damaged file ("items.json", "key") to "items.damaged-<random>.json" or
// "key.damaged-<random>" beside it, so a new one can be written, and returns the new path.
std::filesystem::path keepAside(const std::filesystem::path& file);

// The key; nothing when there is no key file. A key file of the wrong size is undecryptable.
std::unique_ptr<SealingKey> readKey(const KeychainFiles& files);
// Makes a key of random bytes and publishes its file whole and only if there is none yet; when
// one appeared meanwhile, that one is returned.
std::unique_ptr<SealingKey> createKey(const KeychainFiles& files);

}  // namespace vexo::keychain
