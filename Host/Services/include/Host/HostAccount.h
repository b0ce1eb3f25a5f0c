#pragma once

// The host's sign-in to the code-hosting service Forgely. The service's addresses are the
// application's settings "vexo.forgely.api" (required), "vexo.forgely.web" (default: the API's)
// and "vexo.forgely.git" (default: the web address); the signed-in token is the keychain item of
// the service "VEXO Forgely" whose account is the API address. Checking a sign-in reads the token
// and asks the service who it belongs to ("GET /user": "id", "login", "name", "avatar_url",
// "html_url"); without an address or a token the state is signed out. Tokens for plug-ins are
// issued with "POST /tokens" ({"permissions", "projects", "lifetime", "label", "plugin"} answered
// by {"id", "token", "expires_at", "permissions"}) and revoked with "DELETE /tokens/<id>". Every
// request goes through the kit's account client: https only (plain http to this machine alone),
// the token as a bearer credential, never logged.
//
// Made through make(); main thread (the keychain is read and written off the main loop).

#include "Kit/Account.h"
#include "Kit/SettingValue.h"
#include "Runtime/MainLoop.h"
#include "Runtime/ObserverList.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::host {

class HostAccount : public AccountAccess, public std::enable_shared_from_this<HostAccount> {
    struct Key {};

public:
    static constexpr std::string_view keychainService = "VEXO Forgely";

    struct Services {
        std::function<std::optional<SettingValue>(const std::string& key)> setting;
        std::function<Off(std::function<void(const std::string& key)>)> observeSettings;
        std::filesystem::path keychainFolder;  // the data folder that holds the keychain
        std::function<void(const std::string& event, const std::string& message)> log;
    };

    static std::shared_ptr<HostAccount> make(rt::MainLoop& loop, Services services);
    HostAccount(Key, rt::MainLoop& loop, Services services);
    ~HostAccount() override;

    SignInState state() override { return state_; }
    // Checks the stored token again; with none stored the sign-in fails and says where it goes.
    void signIn() override;
    // Stops a check under way; the state is then signed out.
    void cancelSignIn() override;
    // Forgets the stored token.
    void signOut() override;
    rt::Task<AccountToken> token(std::string plugin, TokenRequest request) override;
    rt::Task<void> revoke(std::string plugin, AccountToken token) override;
    rt::Task<HTTPAnswer> request(std::string plugin, std::string method, std::string path, AccountBody body,
                                 std::string contentType, double timeout) override;
    Off observe(std::function<void()> handler) override { return observers_.add(std::move(handler)); }

    // Stores the token for the current API address and checks it.
    rt::Task<void> saveToken(std::string token);

private:
    void check();
    void setState(SignInState state);
    std::optional<AccountOrigins> origins();
    rt::Task<HTTPAnswer> authorized(std::string method, std::string path, AccountBody body,
                                    std::string contentType, double timeout);

    rt::MainLoop& loop_;
    Services services_;
    SignInState state_ = SignInState::signedOut();
    std::optional<std::string> token_;  // the signed-in token, in memory only
    std::uint64_t generation_ = 0;      // of the check under way
    Off settingsObservation_;
    rt::ObserverList<> observers_;
};

}  // namespace vexo::host
