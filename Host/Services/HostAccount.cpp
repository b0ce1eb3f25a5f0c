// The signed-in Forgely account: addresses from the settings, the token from the keychain.

#include "Host/HostAccount.h"

#include "Base/Dates.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Keychain/Keychain.h"
#include "Kit/AccountHTTP.h"
#include "Runtime/Background.h"

namespace vexo::host {

namespace {

// Keeps the sign-in state of one account and sends its requests. check() takes the addresses from
// the settings, reads the token from the keychain in the background and tries it on GET /user; a
// good answer stores token_ and the signed-in state together. authorized() needs both, and
// token(), revoke() and request() go through it. check(), signOut() and cancelSignIn() raise
// generation_, so a check still suspended from before drops its result when it resumes.
constexpr double kCheckTimeout = 30;

// Missing, non-text and empty settings all come back as nullopt, which lets origins() chain its
// fallbacks with value_or().
std::optional<std::string> textSetting(const std::optional<SettingValue>& value) {
    if (!value || !value->asString() || value->asString()->empty()) return std::nullopt;
    return *value->asString();
}

// Parser exceptions become AccountError because that is the one type check() catches around its
// request.
base::Json parsedBody(const HTTPAnswer& answer) {
    try {
        return base::parseJson(std::string(answer.body.begin(), answer.body.end()));
    } catch (const std::exception&) {
        throw AccountError::unreachable("Forgely's answer isn't JSON.");
    }
}

// Accepts 200 to 299 inclusive: 204 passes, while 304 throws a refusal built from the body and the
// response.
void requireSuccess(const HTTPAnswer& answer) {
    if (answer.response.statusCode < 200 || answer.response.statusCode > 299)
        throw PluginAccount::refusal(answer.body, answer.response);
}

}  // namespace

std::shared_ptr<HostAccount> HostAccount::make(rt::MainLoop& loop, Services services) {
    auto account = std::make_shared<HostAccount>(Key{}, loop, std::move(services));
    // Observing starts here and not in the constructor, since a weak_ptr needs an object that a
    // shared_ptr already owns. The weak capture keeps the observation from holding the account
    // alive.
    account->settingsObservation_ = account->services_.observeSettings(
        [weak = std::weak_ptr<HostAccount>(account)](const std::string& key) {
            // Any key under this prefix restarts the check, even one that origins() doesn't read.
            if (auto self = weak.lock(); self && key.starts_with("vexo.forgely.")) self->check();
        });
    account->check();
    return account;
}

HostAccount::HostAccount(Key, rt::MainLoop& loop, Services services) : loop_(loop), services_(std::move(services)) {}

HostAccount::~HostAccount() {
    if (settingsObservation_) settingsObservation_();
}

// Each address falls back to the one before it. With only the api set to A, all three are A; with
// web set to W as well, git is W. Without an api address there is no account to ask, hence
// nullopt.
std::optional<AccountOrigins> HostAccount::origins() {
    std::optional<std::string> api = textSetting(services_.setting("vexo.forgely.api"));
    if (!api) return std::nullopt;
    std::string web = textSetting(services_.setting("vexo.forgely.web")).value_or(*api);
    std::string git = textSetting(services_.setting("vexo.forgely.git")).value_or(web);
    return AccountOrigins{URL(*api), URL(web), URL(git)};
}

// An equal state is dropped without firing. state_ is assigned first, so observers that read it
// back see the new state.
void HostAccount::setState(SignInState state) {
    if (state == state_) return;
    state_ = std::move(state);
    observers_.fire();
}

void HostAccount::signIn() { check(); }

// Leaves the keychain entry alone, so a later check() can sign in again with the same token.
void HostAccount::cancelSignIn() {
    ++generation_;
    token_.reset();
    setState(SignInState::signedOut());
}

void HostAccount::check() {
    const std::uint64_t generation = ++generation_;
    // Dropped before the new check has an answer, so authorized() throws signedOut() in the
    // meantime, even if the account was signed in a moment ago.
    token_.reset();
    std::optional<AccountOrigins> origins = this->origins();
    if (!origins) {
        setState(SignInState::signedOut());
        return;
    }
    setState(SignInState::checking());
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures stay in the lambda object, which is gone once check()
    // returns and the coroutine is still suspended.
    auto run = [](std::weak_ptr<HostAccount> weak, AccountOrigins origins, std::filesystem::path folder,
                  std::uint64_t generation) -> rt::Task<void> {
        std::optional<std::string> token;
        std::optional<std::string> failure;
        try {
            auto read = [folder, api = origins.api.string()]() -> std::optional<std::string> {
                // The api address is the key of the entry, as in saveToken() and signOut(), so
                // changing the address looks for a different token.
                auto secret = keychain::Keychain(folder).read(keychainService, api);
                if (!secret) return std::nullopt;
                return std::string(secret->begin(), secret->end());
            };
            token = co_await rt::background(std::move(read));
        } catch (const keychain::KeychainError& error) {
            // Only noted here; it becomes a state after the generation test below, so an outdated
            // check can't report its failure.
            failure = std::string("The keychain can't be read: ") + error.what();
        }
        auto self = weak.lock();
        // The account may be gone, or something newer may have started. If this check is 5 and
        // signOut() made generation_ 6, the result is dropped.
        if (!self || generation != self->generation_) co_return;
        if (failure) {
            self->setState(SignInState::failed(*failure));
            co_return;
        }
        // Having no token is the plain signed-out state, not a failure, and no request is sent.
        if (!token || token->empty()) {
            self->setState(SignInState::signedOut());
            co_return;
        }
        // Collected in a local and applied after the second generation test, so neither success
        // nor failure of an old check reaches the observers.
        SignInState outcome = SignInState::signedOut();
        try {
            rt::Task<HTTPAnswer> fetchingUser = sendAccountRequest(origins.api, *token, "GET", "/user", std::nullopt,
                                                                   "application/json", kCheckTimeout);
            HTTPAnswer answer = co_await std::move(fetchingUser);
            requireSuccess(answer);
            base::Json user = parsedBody(answer);
            Account account;
            // The id may come as a string or as a number: 42 becomes "42". If it is neither, the
            // id stays empty and the sign-in still goes on.
            account.id = user.stringAt("id").value_or("");
            if (account.id.empty())
                if (const base::Json* id = user.find("id"); id && id->asInt64()) account.id = std::to_string(*id->asInt64());
            account.login = user.stringAt("login").value_or("");
            // The login is the one field an answer must have; name, avatar and profile may be
            // absent.
            if (account.login.empty()) throw AccountError::unreachable("Forgely's answer names no login.");
            account.name = user.stringAt("name");
            if (auto avatar = user.stringAt("avatar_url")) account.avatarURL = URL(*avatar);
            if (auto profile = user.stringAt("html_url")) account.profileURL = URL(*profile);
            // Stored with the account so that authorized() sends the token to the address it was
            // checked against, not to whatever the settings say by then.
            account.origins = origins;
            outcome = SignInState::signedIn(std::move(account));
        } catch (const AccountError& error) {
            outcome = SignInState::failed(error.what());
        }
        self = weak.lock();
        // Tested again because the request was another suspension, during which a sign-out, a
        // cancel or a newer check may have run.
        if (!self || generation != self->generation_) co_return;
        // Set before setState(), so an observer that reacts to the signed-in state can already
        // call authorized().
        if (outcome.as<SignInState::SignedIn>()) self->token_ = std::move(token);
        self->services_.log("account.check", outcome.as<SignInState::SignedIn>()
                                                 ? "signed in as " + outcome.account()->login
                                                 : std::string("not signed in"));
        self->setState(std::move(outcome));
    };
    rt::spawn(loop_, run(weak_from_this(), *origins, services_.keychainFolder, generation));
}

// The token and the state go at once, without waiting for the keychain removal in the background.
// With no api address set there is no key to remove an entry by, so only the state changes.
void HostAccount::signOut() {
    ++generation_;
    token_.reset();
    if (std::optional<AccountOrigins> origins = this->origins()) {
        // Works on copies of the folder and the address and never touches the account, so it needs
        // no pointer to it.
        auto run = [](std::filesystem::path folder, std::string api) -> rt::Task<void> {
            auto remove = [folder, api] { keychain::Keychain(folder).remove(keychainService, api); };
            co_await rt::background(std::move(remove));
        };
        rt::spawn(loop_, run(services_.keychainFolder, origins->api.string()));
    }
    setState(SignInState::signedOut());
}

rt::Task<void> HostAccount::saveToken(std::string token) {
    // Holds the account across the suspension below, since check() is called on it afterwards.
    auto self = shared_from_this();
    std::optional<AccountOrigins> origins = this->origins();
    if (!origins) throw AccountError::unreachable("Forgely's address isn't set (vexo.forgely.api).");
    auto save = [folder = services_.keychainFolder, api = origins->api.string(), token] {
        keychain::Keychain(folder).save(keychainService, api, token);
    };
    co_await rt::background(std::move(save));
    // Must follow the write, because check() reads the token back from the keychain. If the write
    // throws, no check runs. The task ends once the check has started, so its end doesn't yet mean
    // signed in.
    check();
}

rt::Task<HTTPAnswer> HostAccount::authorized(std::string method, std::string path, AccountBody body,
                                             std::string contentType, double timeout) {
    auto self = shared_from_this();
    std::optional<Account> account = this->account();
    // Both are needed: the account gives the address and token_ the credential. Anything but the
    // signed-in state ends here, before a request is made.
    if (!account || !token_) throw AccountError::signedOut();
    co_return co_await sendAccountRequest(account->origins.api, *token_, std::move(method), std::move(path),
                                          std::move(body), std::move(contentType), timeout);
}

rt::Task<AccountToken> HostAccount::token(std::string plugin, TokenRequest request) {
    auto self = shared_from_this();
    base::JsonArray permissions(request.permissions.begin(), request.permissions.end());
    base::JsonObject fields{{"permissions", std::move(permissions)}, {"lifetime", request.lifetime}, {"plugin", plugin}};
    // Unset optional fields are left out of the object rather than sent as null.
    if (request.projects) fields.push_back({"projects", base::JsonArray(request.projects->begin(), request.projects->end())});
    if (request.label) fields.push_back({"label", *request.label});
    std::string body = base::writeJson(base::Json(std::move(fields))).value_or("{}");
    rt::Task<HTTPAnswer> issuing = authorized("POST", "/tokens", Data(body.begin(), body.end()),
                                              std::string(PluginAccount::jsonContentType), PluginAccount::callTimeout);
    HTTPAnswer answer = co_await std::move(issuing);
    requireSuccess(answer);
    base::Json issued = parsedBody(answer);
    AccountToken token;
    token.id = issued.stringAt("id").value_or("");
    token.secret = issued.stringAt("token").value_or("");
    // An id is needed for revoke() and a secret for any use, so an answer lacking either counts as
    // a failure.
    if (token.id.empty() || token.secret.empty()) throw AccountError::unreachable("Forgely's answer holds no token.");
    if (auto expires = issued.stringAt("expires_at")) token.expiresAt = base::parseISO8601(*expires);
    // The permissions in the answer win over those asked for: asking for two and being told of one
    // yields one. Entries that aren't strings are skipped. Without an array, the request's own
    // list is taken as granted.
    if (const base::Json* granted = issued.find("permissions"); granted && granted->asArray()) {
        for (const base::Json& permission : *granted->asArray())
            if (const std::string* name = permission.asString()) token.permissions.push_back(*name);
    } else {
        token.permissions = request.permissions;
    }
    // The log gets the id only, never the secret.
    services_.log("account.token", "issued token " + token.id + " for " + plugin);
    co_return token;
}

rt::Task<void> HostAccount::revoke(std::string plugin, AccountToken token) {
    auto self = shared_from_this();
    // The id becomes a path segment, so characters that would split or end it are refused before
    // anything is sent. An id of "a/b" would address another path, and an empty one "/tokens/"
    // itself.
    if (token.id.empty() || token.id.find_first_of("/?#% \t\r\n") != std::string::npos)
        throw AccountError::unreachable("That token's id can't be revoked.");
    rt::Task<HTTPAnswer> revoking = authorized("DELETE", "/tokens/" + token.id, std::nullopt,
                                               std::string(PluginAccount::jsonContentType), PluginAccount::callTimeout);
    HTTPAnswer answer = co_await std::move(revoking);
    // A 404 means the token is already gone, which is what the caller wanted, so revoking twice
    // doesn't throw.
    if (answer.response.statusCode != 404) requireSuccess(answer);
    services_.log("account.revoke", "revoked token " + token.id + " for " + plugin);
}

// Requests are not told apart by plug-in: each goes out with the signed-in token.
rt::Task<HTTPAnswer> HostAccount::request(std::string, std::string method, std::string path, AccountBody body,
                                          std::string contentType, double timeout) {
    // No status is tested here: a 404 reaches the caller as an answer, unlike in token().
    return authorized(std::move(method), std::move(path), std::move(body), std::move(contentType), timeout);
}

}  // namespace vexo::host
