#pragma once

// The services a real `host::HostAccount` needs, taken from a fake host: the "vexo" settings under
// their "vexo." keys, their changes, a keychain folder of the test's and a silent log. Tests that
// sign plug-ins in to the fake Forgely through the host's own account use it.

#include "Host/HostAccount.h"
#include "Testing/FakeHost.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vexo::testing {

inline host::HostAccount::Services fakeHostAccountServices(FakeHost& host, std::filesystem::path keychainFolder) {
    host::HostAccount::Services services;
    FakeHost* keeper = &host;
    services.setting = [keeper](const std::string& key) -> std::optional<SettingValue> {
        if (!key.starts_with("vexo.")) return std::nullopt;
        return keeper->setting("vexo", key.substr(5));
    };
    services.observeSettings = [keeper](std::function<void(const std::string&)> handler) -> rt::Off {
        return keeper->observeSettings("vexo", [handler](const std::string& key) { handler("vexo." + key); });
    };
    services.keychainFolder = std::move(keychainFolder);
    services.log = [](const std::string&, const std::string&) {};
    return services;
}

}  // namespace vexo::testing
