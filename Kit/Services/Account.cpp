// The account values, errors and null service, the plug-in account client, the scope's account
// members, and the host's request to the service's API.

#include "Kit/Account.h"

#include "Kit/AccountHTTP.h"
#include "Kit/PluginScope.h"

#include "Hashing.h"

#include "Base/Utf8Repair.h"

#include <algorithm>
#include <cctype>

namespace vexo {

namespace {

// Carries account requests from a plug-in to the host's account service and turns failures into
// AccountError. A PluginAccount adds its plug-in's id to each call and hands it to an
// AccountAccess; NoAccount is the one that is always signed out. sendAccountRequest builds the
// HTTP request from an origin and a path that must first pass pathProblem. An answer with an error
// status comes back as an answer there, and callThrough is the step that turns it into a thrown
// refusal.
constexpr std::size_t refusalMessageBytes = 300;

// An absolute URL: a scheme, then no white space or control characters.
bool isAbsoluteURL(const std::string& text) {
    URL url(text);
    // Something must follow the colon: "https:" has 6 characters, which is not more than 5 + 1, so
    // it is refused. The cast keeps bytes from 0x80 up out of the control range where char is
    // signed.
    return !url.scheme().empty() && text.size() > url.scheme().size() + 1 &&
           std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

URL decodeOrigin(const base::Json& json, std::string_view key) {
    std::string text = decodeField<std::string>(json, key);
    if (!isAbsoluteURL(text)) throw DecodingError::dataCorrupted("not a URL: " + text);
    return URL(text);
}

// An API path that cannot leave the origin it is joined to.
std::optional<std::string> pathProblem(std::string_view path) {
    if (!path.starts_with('/') || path.starts_with("//")) return "An API path begins with one \"/\".";
    for (char c : path)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\' || c == '#')
            return "An API path can't hold white space, control characters, \"\\\" or \"#\".";
    // Only the part before "?" is checked for dot segments, so "/files?at=../x" passes.
    std::string_view route = path.substr(0, path.find('?'));
    std::size_t start = 1;
    while (start <= route.size()) {
        // The last segment has no slash after it, so npos is clamped to the route's length; start
        // then moves past the end and the loop stops.
        std::size_t end = std::min(route.find('/', start), route.size());
        std::string segment(route.substr(start, end - start));
        // Lower case first, so that one search finds both "%2E" and "%2e". In "/v1/%2E%2e/x" the
        // second segment becomes "%2e%2e", then "..", and the path is refused.
        for (char& c : segment) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::size_t at; (at = segment.find("%2e")) != std::string::npos;) segment.replace(at, 3, ".");
        if (segment == "." || segment == "..") return "An API path can't hold \".\" or \"..\" segments.";
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

base::Json toJSON(const AccountOrigins& origins) {
    return JSONObjectWriter().field("api", origins.api).field("web", origins.web).field("git", origins.git).finish();
}

void fromJSON(const base::Json& json, AccountOrigins& out) {
    // Each origin must be present and absolute. The fields are filled in order, so a throw on a
    // later one leaves the earlier ones already set.
    out.api = decodeOrigin(json, "api");
    out.web = decodeOrigin(json, "web");
    out.git = decodeOrigin(json, "git");
}

AccountError AccountError::refused(std::int64_t status, std::optional<std::string> code, std::string message) {
    // The text is built before message is moved into the error on the next line.
    std::string text = "Forgely refused (" + std::to_string(status) + "): " + message;
    return AccountError(Kind::refused, status, std::move(code), std::move(message), text);
}

AccountError AccountError::unreachable(std::string detail) {
    std::string text = "Couldn't reach Forgely: " + detail;
    return AccountError(Kind::unreachable, 0, std::nullopt, std::move(detail), text);
}

AccountError AccountError::signedOut() {
    return AccountError(Kind::signedOut, 0, std::nullopt, "", "Not signed in to Forgely.");
}

AccountError::~AccountError() = default;

AccountAccess::~AccountAccess() = default;

std::optional<Account> AccountAccess::account() { return state().account(); }

std::shared_ptr<NoAccount> NoAccount::shared() {
    static const std::shared_ptr<NoAccount> instance = std::make_shared<NoAccount>();
    return instance;
}

NoAccount::~NoAccount() = default;

SignInState NoAccount::state() { return SignInState::signedOut(); }

void NoAccount::signIn() {}

void NoAccount::cancelSignIn() {}

void NoAccount::signOut() {}

rt::Task<AccountToken> NoAccount::token(std::string, TokenRequest) {
    // The co_return below makes this a coroutine, so the error is stored in the task and reaches
    // the caller when it awaits, not at the call. The other two tasks of this class work the same
    // way.
    throw AccountError::signedOut();
    co_return AccountToken();
}

rt::Task<void> NoAccount::revoke(std::string, AccountToken) {
    throw AccountError::signedOut();
    co_return;
}

rt::Task<HTTPAnswer> NoAccount::request(std::string, std::string, std::string, AccountBody, std::string, double) {
    throw AccountError::signedOut();
    co_return HTTPAnswer();
}

Off NoAccount::observe(std::function<void()>) {
    // The signed-out state never changes here, so the handler is dropped. The caller still gets an
    // Off it can call, which lets onAccountChange register it without a check.
    return [] {};
}

rt::Task<AccountToken> PluginAccount::token(TokenRequest request) const {
    return access_->token(pluginID_, std::move(request));
}

rt::Task<void> PluginAccount::revoke(AccountToken token) const { return access_->revoke(pluginID_, std::move(token)); }

rt::Task<HTTPAnswer> PluginAccount::request(std::string method, std::string path, AccountBody body,
                                            std::string contentType, double timeout) const {
    // The status is not looked at here, so a caller must check it; call() is the variant that
    // throws on a refusal.
    return access_->request(pluginID_, std::move(method), std::move(path), std::move(body), std::move(contentType),
                            timeout);
}

rt::Task<Data> PluginAccount::call(std::string method, std::string path) const {
    return callThrough(access_, pluginID_, std::move(method), std::move(path), std::nullopt);
}

// Everything it needs comes in by value and lives in the coroutine's frame, so the PluginAccount
// that started the call may be gone before the answer arrives.
rt::Task<Data> PluginAccount::callThrough(std::shared_ptr<AccountAccess> access, std::string plugin,
                                          std::string method, std::string path, std::optional<Data> body) {
    rt::Task<HTTPAnswer> sending = access->request(std::move(plugin), std::move(method), std::move(path),
                                                   std::move(body), std::string(jsonContentType), callTimeout);
    HTTPAnswer answer = co_await std::move(sending);
    // Any status from 200 to 299 is a success; a 304 or a 404 becomes a thrown AccountError.
    if (answer.response.statusCode < 200 || answer.response.statusCode > 299)
        throw refusal(answer.body, answer.response);
    co_return std::move(answer.body);
}

AccountError PluginAccount::refusal(const Data& body, const HTTPResponse& response) {
    std::optional<std::string> message, code;
    bool decoded = false;
    try {
        base::Json json = readJSONBytes(body);
        if (json.asObject()) {
            message = decodeOptionalField<std::string>(json, "error");
            code = decodeOptionalField<std::string>(json, "code");
            // Set only after both fields were read. If either read throws, the body counts as not
            // decoded: the code is dropped and a message already read is replaced by the raw body.
            decoded = true;
        }
    } catch (const DecodingError&) {
    }
    if (!decoded) code.reset();
    if (!decoded || !message) {
        // Without a usable "error" field the start of the body serves as the message. The cut may
        // fall inside a multi-byte character, so the bytes go through repairUtf8. A code that was
        // decoded is still kept.
        std::size_t length = std::min(body.size(), refusalMessageBytes);
        message = base::repairUtf8(std::span<const std::uint8_t>(body.data(), length));
    }
    return AccountError::refused(response.statusCode, decoded ? code : std::nullopt, std::move(*message));
}

PluginAccount PluginScope::account() { return PluginAccount(host_->account(), pluginID_); }

void PluginScope::onAccountChange(std::function<void()> handler) {
    // The Off that ends the observation is tied to the scope, so the handler is unregistered when
    // the plug-in's scope is disposed.
    onDispose(host_->account()->observe(std::move(handler)));
}

URL accountAPIURL(const URL& api, std::string_view path) {
    // A bad path is reported as unreachable, before anything is sent.
    if (std::optional<std::string> problem = pathProblem(path)) throw AccountError::unreachable(*problem);
    std::string origin = api.string();
    while (origin.ends_with('/')) origin.pop_back();
    return URL(origin + std::string(path));
}

rt::Task<HTTPAnswer> sendAccountRequest(URL api, std::string token, std::string method, std::string path,
                                        AccountBody body, std::string contentType, double timeout) {
    HTTPRequest request;
    request.method = std::move(method);
    // This stands outside the try below, so the AccountError for a bad path reaches the caller
    // unchanged.
    request.url = accountAPIURL(api, path);
    // An empty token sends the request without an Authorization header.
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    request.headers.emplace_back("Content-Type", std::move(contentType));
    request.headers.emplace_back("Accept", "application/json");
    request.body = std::move(body.bytes);
    request.bodyFile = std::move(body.file);
    request.timeout = timeout;
    try {
        HTTPAnswer answer = co_await sendHTTP(std::move(request));
        co_return answer;
    } catch (const HTTPError& error) {
        // Cancelling is kept apart from network failures, so that callers don't tell the user the
        // service is unreachable when the request was merely called off.
        if (error.kind() == HTTPError::Kind::cancelled) throw rt::CancelledError();
        throw AccountError::unreachable(error.what());
    }
}

}  // namespace vexo

std::size_t std::hash<vexo::TokenRequest>::operator()(const vexo::TokenRequest& request) const noexcept {
    vexo::detail::Hasher hasher;
    // The count goes in before the names, and has_value() before the projects, so that no project
    // list and an empty one feed the hasher differently.
    hasher.combine(request.permissions.size());
    for (const std::string& permission : request.permissions) hasher.combine(permission);
    hasher.combine(request.projects.has_value());
    if (request.projects)
        for (const std::string& project : *request.projects) hasher.combine(project);
    return hasher.combineNumber(request.lifetime).combine(request.label).finish();
}
