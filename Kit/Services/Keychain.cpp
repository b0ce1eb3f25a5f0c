// Reading a password from the Keychain stand-in off the main thread.

#include "Kit/Keychain.h"

#include "Keychain/Keychain.h"

#include "Base/TextShaping.h"
#include "Base/Utf8Repair.h"

#include "Runtime/Background.h"

namespace vexo {

std::optional<std::string> Keychain::passwordBlocking(const std::string& service) {
    try {
        std::optional<keychain::KeychainItem> item = keychain::Keychain().findAny(service);
        if (!item) return std::nullopt;
        std::string text(item->secret.begin(), item->secret.end());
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
