#pragma once

// The host's sign-in to the code-hosting service Forgely as plug-ins reach it: the values that
// cross (`Account`, `AccountOrigins`, `SignInState`, `TokenRequest`, `AccountToken`, `AccountError`),
// the host's service `AccountAccess`, the kit's null object `NoAccount`, and `PluginAccount`, the
// small client a plug-in gets from PluginScope::account (every call tagged with the plug-in id, a
// JSON call, and one rule that turns a failed answer into an AccountError). Main thread, except
// `PluginAccount::refusal`, which is pure.
//
// A token's secret is never logged or shown: no type here prints it.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/HTTP.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vexo {

// The service's base addresses for an account.
struct AccountOrigins {
    URL api;  // the API, where plug-ins also send deployment uploads
    URL web;  // web pages: links to repositories, rooms and runs
    URL git;  // git remotes

    friend bool operator==(const AccountOrigins&, const AccountOrigins&) = default;
};

// Each origin a JSON string; a missing key or a text that is not an absolute URL fails.
VEXO_EXPORT base::Json toJSON(const AccountOrigins& origins);
VEXO_EXPORT void fromJSON(const base::Json& json, AccountOrigins& out);

struct Account {
    std::string id;
    std::string login;
    std::optional<std::string> name;
    std::optional<URL> avatarURL;
    std::optional<URL> profileURL;
    AccountOrigins origins;

    // `name` when present and not empty, else `login`.
    const std::string& displayName() const { return name && !name->empty() ? *name : login; }

    friend bool operator==(const Account&, const Account&) = default;
};

// Where the host's sign-in stands.
struct SignInState {
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    // A device-code sign-in: the user enters the code at the URL before `expires`.
    struct Waiting {
        std::string userCode;
        URL verificationURL;
        Date expires;
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct SignedIn {
        Account account;
        friend bool operator==(const SignedIn&, const SignedIn&) = default;
    };
    // The last sign-in failed; the text says why.
    struct Failed {
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<SignedOut, Checking, Waiting, SignedIn, Failed> value;

    static SignInState signedOut() { return {SignedOut{}}; }
    static SignInState checking() { return {Checking{}}; }
    static SignInState waiting(std::string userCode, URL verificationURL, Date expires) {
        return {Waiting{std::move(userCode), std::move(verificationURL), expires}};
    }
    static SignInState signedIn(Account account) { return {SignedIn{std::move(account)}}; }
    static SignInState failed(std::string reason) { return {Failed{std::move(reason)}}; }

    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    // The account when signed in.
    std::optional<Account> account() const {
        if (const auto* in = as<SignedIn>()) return in->account;
        return std::nullopt;
    }

    friend bool operator==(const SignInState&, const SignInState&) = default;
};

// What a plug-in asks the host to issue.
struct TokenRequest {
    std::vector<std::string> permissions;
    std::optional<std::vector<std::string>> projects;  // the repositories it is limited to; nothing: no limit
    double lifetime = 600;                             // seconds
    std::optional<std::string> label;

    friend bool operator==(const TokenRequest&, const TokenRequest&) = default;
};

// A token issued at run time for one plug-in. `secret` goes into requests and nowhere else.
struct AccountToken {
    std::string id;  // used to revoke it
    std::string secret;
    std::optional<Date> expiresAt;
    std::vector<std::string> permissions;

    friend bool operator==(const AccountToken&, const AccountToken&) = default;
};

// A failure of the account service; what() is the user-facing text.
class VEXO_EXPORT AccountError : public std::runtime_error {
public:
    enum class Kind { refused, unreachable, signedOut };

    // The service answered outside 200 to 299: "Forgely refused (<status>): <message>".
    static AccountError refused(std::int64_t status, std::optional<std::string> code, std::string message);
    // "Couldn't reach Forgely: <detail>".
    static AccountError unreachable(std::string detail);
    // "Not signed in to Forgely."
    static AccountError signedOut();
    ~AccountError() override;

    Kind kind() const noexcept { return kind_; }
    std::int64_t status() const noexcept { return status_; }
    const std::optional<std::string>& code() const noexcept { return code_; }
    // The refusal's message or the unreachable detail.
    const std::string& message() const noexcept { return message_; }
    std::string description() const { return what(); }

    friend bool operator==(const AccountError& a, const AccountError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_ && a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    AccountError(Kind kind, std::int64_t status, std::optional<std::string> code, std::string message,
                 const std::string& text)
        : std::runtime_error(text), kind_(kind), status_(status), code_(std::move(code)), message_(std::move(message)) {}
    Kind kind_;
    std::int64_t status_;
    std::optional<std::string> code_;
    std::string message_;
};

// What an account request sends: nothing, these bytes, or a file's bytes read while they are sent
// (an archive too large to hold in memory). Bytes and "nothing" convert to it, so a call passes
// `std::nullopt`, `Data` or `std::optional<Data>` as before.
struct AccountBody {
    std::optional<Data> bytes;
    std::optional<std::string> file;  // a path; its bytes go as the body, read as they are sent

    AccountBody() = default;
    AccountBody(std::nullopt_t) {}
    AccountBody(Data data) : bytes(std::move(data)) {}
    AccountBody(std::optional<Data> data) : bytes(std::move(data)) {}
    static AccountBody fromFile(std::string path) {
        AccountBody body;
        body.file = std::move(path);
        return body;
    }
    friend bool operator==(const AccountBody&, const AccountBody&) = default;
};

// The host's account service. Main thread; failures are AccountErrors.
class VEXO_EXPORT AccountAccess {
public:
    virtual ~AccountAccess();

    virtual SignInState state() = 0;
    // Starts the host's sign-in flow.
    virtual void signIn() = 0;
    virtual void cancelSignIn() = 0;
    virtual void signOut() = 0;
    // Issues a token for the plug-in.
    virtual rt::Task<AccountToken> token(std::string plugin, TokenRequest request) = 0;
    virtual rt::Task<void> revoke(std::string plugin, AccountToken token) = 0;
    // An authenticated request to the service's API: the method ("GET", "PUT", "POST"), the path
    // beginning with "/" (query included), an optional body (bytes or a file) with its content
    // type, and a time-out in seconds. The answer whatever its status.
    virtual rt::Task<HTTPAnswer> request(std::string plugin, std::string method, std::string path,
                                         AccountBody body, std::string contentType, double timeout) = 0;
    // Calls the handler whenever the state or the account changes.
    virtual Off observe(std::function<void()> handler) = 0;

    // The account of `state` when signed in.
    std::optional<Account> account();
};

// The stand-in for hosts that offer no account: signed out, and every call fails with `signedOut`.
// One shared instance for the process.
class VEXO_EXPORT NoAccount : public AccountAccess {
public:
    static std::shared_ptr<NoAccount> shared();
    ~NoAccount() override;

    SignInState state() override;
    void signIn() override;
    void cancelSignIn() override;
    void signOut() override;
    rt::Task<AccountToken> token(std::string plugin, TokenRequest request) override;
    rt::Task<void> revoke(std::string plugin, AccountToken token) override;
    rt::Task<HTTPAnswer> request(std::string plugin, std::string method, std::string path, AccountBody body,
                                 std::string contentType, double timeout) override;
    Off observe(std::function<void()> handler) override;
};

// A plug-in's client of the account service, made by PluginScope::account. The tasks it returns
// keep the service alive, not the client.
class VEXO_EXPORT PluginAccount {
public:
    // The content type and time-out of `call` and `json`.
    static constexpr std::string_view jsonContentType = "application/json";
    static constexpr double callTimeout = 30;

    const std::shared_ptr<AccountAccess>& access() const { return access_; }
    const std::string& pluginID() const { return pluginID_; }

    SignInState state() const { return access_->state(); }
    std::optional<Account> current() const { return access_->account(); }
    void signIn() const { access_->signIn(); }
    rt::Task<AccountToken> token(TokenRequest request) const;
    rt::Task<void> revoke(AccountToken token) const;
    // The answer unchanged, whatever its status.
    rt::Task<HTTPAnswer> request(std::string method, std::string path, AccountBody body,
                                 std::string contentType, double timeout) const;
    // The answer's body when its status lies in 200 to 299; otherwise throws `refusal`.
    rt::Task<Data> call(std::string method, std::string path) const;
    // The body is written as JSON first; an encoding failure is thrown and nothing is sent.
    template <JSONEncodable Body>
    rt::Task<Data> call(std::string method, std::string path, const Body& body) const {
        return callThrough(access_, pluginID_, std::move(method), std::move(path), encodeJSON(body));
    }
    // `call`, then the body decoded as T.
    template <JSONDecodable T>
    rt::Task<T> json(std::string method, std::string path) const {
        return decodeThrough<T>(call(std::move(method), std::move(path)));
    }
    template <JSONDecodable T, JSONEncodable Body>
    rt::Task<T> json(std::string method, std::string path, const Body& body) const {
        return decodeThrough<T>(call(std::move(method), std::move(path), body));
    }

    // The refusal for an answer outside 200 to 299: the JSON body's "error" and "code" when it
    // holds them, else the first 300 bytes of the body as the message. Pure, any thread.
    static AccountError refusal(const Data& body, const HTTPResponse& response);

private:
    friend class PluginScope;
    PluginAccount(std::shared_ptr<AccountAccess> access, std::string pluginID)
        : access_(std::move(access)), pluginID_(std::move(pluginID)) {}

    static rt::Task<Data> callThrough(std::shared_ptr<AccountAccess> access, std::string plugin, std::string method,
                                      std::string path, std::optional<Data> body);
    template <class T>
    static rt::Task<T> decodeThrough(rt::Task<Data> bytes) {
        Data data = co_await std::move(bytes);
        co_return decodeJSON<T>(data);
    }

    std::shared_ptr<AccountAccess> access_;
    std::string pluginID_;
};

}  // namespace vexo

template <>
struct std::hash<vexo::TokenRequest> {
    VEXO_EXPORT std::size_t operator()(const vexo::TokenRequest& request) const noexcept;
};
