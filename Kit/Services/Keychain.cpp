// Reading a password from the Keychain stand-in off the main thread.

#include "Kit/Keychain.h"

#include "Keychain/Keychain.h"

#include "Base/TextShaping.h"
#include "Base/Utf8Repair.h"

#include "Runtime/Background.h"

#include <mutex>

namespace vexo {

namespace {

// Looks up a service's password in the Keychain and hands it on only as trimmed, non-empty, valid
// UTF-8. The awaitable password() runs passwordBlocking() through rt::background, and dataFolder()
// picks the folder anew for each lookup. The mutex guards chosenFolder, since useDataFolder() and
// a lookup may run on different threads.
std::mutex folderMutex;
std::optional<std::filesystem::path> chosenFolder;

std::filesystem::path dataFolder() {
    std::lock_guard lock(folderMutex);
    return chosenFolder.value_or(keychain::Keychain::defaultDataFolder());
}

}  // namespace

void Keychain::useDataFolder(std::filesystem::path folder) {
    std::lock_guard lock(folderMutex);
    chosenFolder = std::move(folder);
}

std::optional<std::string> Keychain::passwordBlocking(const std::string& service) {
    try {
        std::optional<keychain::KeychainItem> item = keychain::Keychain(dataFolder()).findAny(service);
        if (!item) return std::nullopt;
        std::string text(item->secret.begin(), item->secret.end());
        // Text that the repair would change was not valid UTF-8, so it counts as no password
        // instead of being handed on altered.
        if (base::repairUtf8(text) != text) return std::nullopt;
        std::string password(base::text::trimmed(text));
        if (password.empty()) return std::nullopt;
        return password;
    } catch (const std::exception&) {
        return std::nullopt;  // an unreadable Keychain holds no usable password
    }
}

rt::Task<std::optional<std::string>> Keychain::password(std::string service) {
    auto lookup = [service = std::move(service)] { return passwordBlocking(service); };
    std::optional<std::string> found = co_await rt::background(std::move(lookup));
    co_return found;
}

}  // namespace vexo
