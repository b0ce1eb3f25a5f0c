// One page of a Feed step's URL: the paging parameters, the sign-in choices (only ever over https,
// or plain http to this machine), and how the answer is judged.

#include "Feeds/FeedSource.h"

#include "Kit/HTTP.h"
#include "Kit/Keychain.h"

#include "Base/JsonError.h"
#include "Base/PercentEncoding.h"
#include "Base/TextCase.h"
#include "Base/TextShaping.h"

namespace vexo::clockwork {

namespace {

// The feed's address with its own query kept, then "limit" and the cursor as "after".
std::string pageAddress(const URL& url, const std::optional<std::string>& after) {
    // The fragment goes first, since parameters appended after a "#" would belong to it and never
    // reach the server.
    std::string text = url.string();
    std::size_t fragment = text.find('#');
    if (fragment != std::string::npos) text.erase(fragment);
    // The separator depends on what the address already has: "/feed" gets "?", "/feed?x=1" gets
    // "&", and one already ending in "?" or "&" gets nothing, so "/feed?x=1" becomes
    // "/feed?x=1&limit=50".
    text += text.find('?') == std::string::npos ? "?" : (text.back() == '?' || text.back() == '&' ? "" : "&");
    text += "limit=50";
    // Encoded, so a cursor holding "&" or "=" stays a single parameter.
    if (after) text += "&after=" + base::percentEncodeComponent(*after);
    return text;
}

// Reads the body as a page, or gives nothing when it isn't one. The items array is required;
// "cursor" and "more" may be left out, but either one present with the wrong type rejects the
// whole answer rather than being ignored.
std::optional<FeedRead::Page> pageOf(const Data& body) {
    JSON answer;
    try {
        answer = JSON::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
    const JSON* items = answer["items"];
    if (!items || !items->array()) return std::nullopt;
    FeedRead::Page page;
    page.items = *items->array();
    if (const JSON* cursor = answer["cursor"]) {
        if (!cursor->string()) return std::nullopt;
        page.cursor = *cursor->string();
    }
    if (const JSON* more = answer["more"]) {
        if (!more->boolean()) return std::nullopt;
        page.more = *more->boolean();
    }
    return page;
}

}  // namespace

// Fetches one page: builds the request, adds a bearer token when `auth` asks for one, sends it and
// sorts the outcome. Sign-in problems come back as refused, other errors as failed; only a
// cancellation leaves as an exception.
rt::Task<FeedRead> FeedSource::feed(URL url, std::string auth, std::optional<std::string> after, ProcessRunner run,
                                    FeedLimits limits) {
    HTTPRequest request;
    request.url = URL(pageAddress(url, after));
    request.timeout = limits.request;
    request.redirects = 5;
    request.maxBody = limits.answer;
    std::string host = url.host();

    // Any other value of `auth` sends the request without credentials.
    if (auth == "github" || auth == "keychain") {
        // A credential sent over plain http to another machine could be read on the way.
        if (url.scheme() != "https" && !isLoopbackHost(host)) co_return FeedRead::refused("sign-in needs https");
        std::optional<std::string> secret;
        // The gh token is asked for only when the URL's host is the configured GitHub host,
        // whatever the letter case. "github" with another host falls through to the Keychain
        // lookup below.
        if (auth == "github" && base::text::lowercased(host) == base::text::lowercased(limits.githubHost)) {
            ProcessRequest token;
            token.program = ProcessRequest::shell("gh auth token");
            token.timeout = limits.token;
            ProcessResult result = co_await run(std::move(token));
            // Trimmed because the command ends its output with a newline, which must not get into
            // the header.
            std::string text(base::text::trimmed(result.output));
            if (!result.succeeded() || text.empty()) co_return FeedRead::refused("gh isn't signed in");
            secret = std::move(text);
        } else {
            if (!host.empty()) secret = co_await Keychain::password(host);
            if (!secret) co_return FeedRead::refused("no Keychain item named " + host);
        }
        request.headers.emplace_back("Authorization", "Bearer " + *secret);
    }

    HTTPAnswer answer;
    try {
        answer = co_await sendHTTP(std::move(request));
    } catch (const HTTPError& error) {
        // A cancelled read is passed on to the caller, so it isn't reported as a failure of the
        // feed.
        if (error.kind() == HTTPError::Kind::cancelled) throw;
        co_return FeedRead::failed(error.kind() == HTTPError::Kind::refused ? "bad URL" : error.what());
    }
    std::int64_t status = answer.response.statusCode;
    if (status == 200) {
        std::optional<FeedRead::Page> page = pageOf(answer.body);
        if (!page) co_return FeedRead::failed("not {items, cursor, more}");
        // A page without a cursor keeps the one this read started from, so the position isn't
        // lost; on a first read it stays empty.
        if (!page->cursor) page->cursor = after;
        co_return FeedRead{std::move(*page)};
    }
    // 401 and 403 mean the sign-in wasn't accepted, hence refused. Every other status but 200 is a
    // failure, other 2xx codes included.
    if (status == 401 || status == 403) co_return FeedRead::refused("status " + std::to_string(status));
    co_return FeedRead::failed("status " + std::to_string(status));
}

}  // namespace vexo::clockwork
