// One HTTP request through libcurl: https to anywhere, plain http to this machine or as a GET or
// HEAD that carries nothing; redirects followed hop by hop when asked.

#include "Kit/HTTP.h"

#include "Runtime/Background.h"

#include "Base/UniqueFd.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace vexo {

namespace {

// Runs ahead of each send. The first caller initializes libcurl while others arriving at the same
// time wait, so no thread goes on to make a handle before it is ready.
void initializeCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, which a plain char above 0x7f may be; hence
    // the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The characters HTTP allows in a method or header name. A space or colon fails, as does an empty
// text, so a name can't spill over into the rest of its line.
bool isToken(std::string_view text) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
    });
}

// A line break would end the header and begin another: "a\r\nX: b" would send a header X as well.
// A NUL would cut the line short, as libcurl takes it as a C string.
bool isHeaderValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct CurlURLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A part that is absent and one that can't be read both give an empty string. libcurl allocates
// the text, so it is copied and then given back with curl_free.
std::string urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

// The URL parsed exactly as libcurl will use it, after the scheme and host have been checked.
// `bareHead`: the request is a GET or HEAD without headers or body, which may go over http to any host.
std::unique_ptr<CURLU, CurlURLDeleter> parseSendable(const URL& url, bool bareHead, bool& loopback) {
    std::unique_ptr<CURLU, CurlURLDeleter> parsed(curl_url());
    const std::string& text = url.string();
    // Refuses spaces, control characters and DEL. A NUL among them would end the C string early,
    // and libcurl would parse less than the URL holds. Bytes from 0x80 up pass.
    bool wellFormed = std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    if (!wellFormed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        throw HTTPError(HTTPError::Kind::refused, "That isn't a web address that can be sent to.");
    std::string scheme = lowercase(urlPart(parsed.get(), CURLUPART_SCHEME));
    std::string host = urlPart(parsed.get(), CURLUPART_HOST);
    // Also handed back to the caller, since sendOnce() chooses the proxy rule by it.
    loopback = isLoopbackHost(host);
    // A user or password in the address is a credential too.
    bool carriesNothing = bareHead && urlPart(parsed.get(), CURLUPART_USER).empty() &&
                          urlPart(parsed.get(), CURLUPART_PASSWORD).empty();
    if (host.empty() || !(scheme == "https" || (scheme == "http" && (loopback || carriesNothing))))
        throw HTTPError(HTTPError::Kind::refused,
                        "Refusing to send to " + scheme + "://" + host +
                            ": only https is allowed, and plain http only to this machine.");
    return parsed;
}

// One header of whatever kind is enough to make this false. It is worked out again for each hop,
// from what the hop still carries.
bool isBareHead(const HTTPRequest& request) {
    return (request.method == "HEAD" || request.method == "GET") && request.headers.empty() && !request.body &&
           !request.bodyFile;
}

bool isRedirect(std::int64_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme, host and port of a URL as libcurl reads it, lower-cased, the port filled in.
std::string originOf(const URL& url) {
    std::unique_ptr<CURLU, CurlURLDeleter> parsed(curl_url());
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.string().c_str(), 0) != CURLUE_OK) return {};
    char* port = nullptr;
    std::string portText;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
        portText = port;
        curl_free(port);
    }
    return lowercase(urlPart(parsed.get(), CURLUPART_SCHEME)) + "://" + lowercase(urlPart(parsed.get(), CURLUPART_HOST)) +
           ":" + portText;
}

// The redirect's target, a relative one taken against the address it came from.
std::optional<URL> redirectTarget(const URL& from, const std::string& location) {
    std::unique_ptr<CURLU, CurlURLDeleter> parsed(curl_url());
    if (curl_url_set(parsed.get(), CURLUPART_URL, from.string().c_str(), 0) != CURLUE_OK) return std::nullopt;
    if (curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
    std::string target = urlPart(parsed.get(), CURLUPART_URL);
    if (target.empty()) return std::nullopt;
    return URL(target);
}

// Takes the header's name alone, in whatever case. sendHTTPBlocking() removes these when a
// redirect leaves the origin.
bool isCredential(const std::string& header) {
    std::string name = lowercase(header);
    return name == "authorization" || name == "cookie" || name == "proxy-authorization";
}

// Method names are case-sensitive, and sendOnce() compares them with upper-case literals: "head"
// would miss the HEAD handling, so lower case is refused up front.
void checkMethod(const std::string& method) {
    if (!isToken(method) ||
        std::any_of(method.begin(), method.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
        throw HTTPError(HTTPError::Kind::refused, "\"" + method + "\" isn't an HTTP method.");
}

// What the libcurl callbacks share during one transfer. It sits on sendOnce()'s stack and is
// passed by address, so it must stay in place until curl_easy_perform returns.
struct Transfer {
    Data body;
    HTTPHeaders headers;
    std::shared_ptr<std::atomic<bool>> abort;
    // Borrowed from the UniqueFd in sendOnce(), which closes it; -1 when no file is sent.
    int bodyFile = -1;
    std::optional<std::size_t> maxBody;
    bool tooLarge = false;
};

std::size_t sendFromFile(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    for (;;) {
        // A return of 0 at the end of the file tells libcurl the body is finished. A read
        // interrupted by a signal is simply tried again.
        ssize_t got = ::read(transfer->bodyFile, buffer, size * count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return CURL_READFUNC_ABORT;
    }
}

// The body file, open for reading, and its size; a file that isn't a readable regular file is refused.
std::pair<base::UniqueFd, curl_off_t> openBodyFile(const std::string& path) {
    // Opened first and examined through the descriptor, so type and size belong to the very file
    // that will be read, even if the path is replaced meanwhile. Close-on-exec keeps it out of
    // child processes.
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode))
        throw HTTPError(HTTPError::Kind::refused, "The body file \"" + path + "\" can't be read.");
    return {std::move(file), static_cast<curl_off_t>(facts.st_size)};
}

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    // Checked before appending, so `body` never grows past the limit. With a limit of 10 and 8
    // bytes held, 2 more are accepted and 3 end the transfer.
    if (transfer->maxBody && transfer->body.size() + size * count > *transfer->maxBody) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer
    }
    transfer->body.insert(transfer->body.end(), data, data + size * count);
    return size * count;
}

// libcurl calls this once for each header line, the status line and the closing blank line
// included. Lines with neither "HTTP/" in front nor a colon are passed over, and repeated headers
// are kept in order.
std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        transfer->headers.clear();  // a new response (after 100 Continue) starts over
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        transfer->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    // Anything but 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which sendOnce() reports
    // as cancelled.
    return transfer->abort && transfer->abort->load() ? 1 : 0;
}

}  // namespace

HTTPError::~HTTPError() = default;

// Names are compared without regard to case; if a header is repeated, the first one counts.
std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    std::string wanted = lowercase(name);
    for (const auto& [key, value] : headers)
        if (lowercase(key) == wanted) return value;
    return std::nullopt;
}

// Goes by the text alone and looks nothing up: a name other than localhost is not loopback, even
// if it resolves to this machine.
bool isLoopbackHost(std::string_view host) {
    std::string name = lowercase(host);
    // In a URL an IPv6 host stands in brackets, which inet_pton doesn't accept: [::1] is tested as
    // ::1.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (name == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

// Passes false for `bareHead`, so it is stricter than the check of a request: plain http to
// another host is refused here even if only a bare GET would follow.
void checkSendableURL(const URL& url) {
    bool loopback = false;
    parseSendable(url, false, loopback);
}

// Throws on the first thing that can't be sent. sendOnce() calls it for every hop, so a redirect's
// target meets the same rules as the first address.
void checkSendableRequest(const HTTPRequest& request) {
    checkMethod(request.method);
    for (const auto& [name, value] : request.headers)
        if (!isToken(name) || !isHeaderValue(value))
            throw HTTPError(HTTPError::Kind::refused, "The header \"" + name + "\" can't be sent.");
    bool loopback = false;
    parseSendable(request.url, isBareHead(request), loopback);
}

namespace {

// libcurl opens its sockets without close-on-exec.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

HTTPAnswer sendOnce(const HTTPRequest& request, const std::shared_ptr<std::atomic<bool>>& abort) {
    checkSendableRequest(request);
    bool loopback = false;
    auto url = parseSendable(request.url, isBareHead(request), loopback);

    std::unique_ptr<curl_slist, CurlListDeleter> headers;
    auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        // After the first line, curl_slist_append returns the same head pointer, and reset() would
        // free the list still in use; so ownership is released first. If the append fails,
        // `headers` still owns the old list.
        if (!grown) throw HTTPError(HTTPError::Kind::transport, "Out of memory.");
        (void)headers.release();
        headers.reset(grown);
    };
    for (const auto& [name, value] : request.headers) append(name + ": " + value);
    // A name without a value takes out the header libcurl would add itself, so a larger body is
    // sent without first waiting for "100 Continue".
    append("Expect:");
    base::UniqueFd bodyFile;
    curl_off_t bodyFileSize = 0;
    if (request.bodyFile) std::tie(bodyFile, bodyFileSize) = openBodyFile(*request.bodyFile);

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) throw HTTPError(HTTPError::Kind::transport, "The HTTP client couldn't start.");
    CURL* curl = handle.get();
    Transfer transfer{{}, {}, abort, bodyFile.get(), request.maxBody};
    char errorText[CURL_ERROR_SIZE] = {};
    // Seconds to milliseconds, from 1 ms to one day. A timeout of 0 becomes 1 ms, because libcurl
    // reads 0 as its default or as no limit.
    long timeoutMs = static_cast<long>(std::clamp(request.timeout, 0.001, 86400.0) * 1000);

    // Hands over the handle that was checked, so the address isn't parsed a second time from text.
    // libcurl doesn't take ownership: `url` must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_CURLU, url.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to sendHTTPBlocking(), which checks each target and drops credentials
    // before the next request.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, loopback ? "*" : "127.0.0.1,localhost,::1");
    // Keeps libcurl from using signals for its timeouts, which isn't sound in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    if (request.idleTimeout) {
        // libcurl's low-speed limit: less than one byte a second for that long ends the transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Whole seconds, rounded up: 0.2 becomes 1 and 2.5 becomes 3. At least 1, as 0 would
        // switch the limit off. No overall limit is set in this case, so a long transfer may run
        // while data keeps coming.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::clamp(std::ceil(*request.idleTimeout), 1.0, 86400.0)));
    } else {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only with this at 0; without it a cancellation would go
    // unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "VEXO");

    // A POST, PUT or PATCH without a body still goes out as one of length 0.
    bool sendsBody = request.body || request.bodyFile || request.method == "POST" || request.method == "PUT" ||
                     request.method == "PATCH";
    static const char empty[] = "";
    // A body file takes precedence over `body`. Its length is the size found on opening.
    if (bodyFile) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, bodyFileSize);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, sendFromFile);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    } else if (sendsBody) {
        // libcurl keeps this pointer without copying the data, so the request must stay unchanged
        // until the transfer ends. An empty body gets a real pointer, since with a null one
        // libcurl would ask the read callback for data.
        const char* data = request.body && !request.body->empty() ? reinterpret_cast<const char*>(request.body->data()) : empty;
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body ? request.body->size() : 0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data);
    }
    // NOBODY makes a true HEAD; as a custom method, libcurl would wait for a body that never
    // comes. A GET with a body needs its name set, because the body options turn the request into
    // a POST.
    if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (request.method != "GET" || sendsBody) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_ABORTED_BY_CALLBACK) throw HTTPError(HTTPError::Kind::cancelled, "The request was cancelled.");
    // Tested before the general failure, because the 0 returned by receiveBody() also shows up as
    // a libcurl write error.
    if (transfer.tooLarge) throw HTTPError(HTTPError::Kind::tooLarge, "answer too large");
    if (result != CURLE_OK)
        throw HTTPError(HTTPError::Kind::transport, errorText[0] ? errorText : curl_easy_strerror(result));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Carries the address of this hop, so after redirects the caller sees where the answer came
    // from.
    return HTTPAnswer{std::move(transfer.body), HTTPResponse{request.url, status, std::move(transfer.headers)}};
}

}  // namespace

HTTPAnswer sendHTTPBlocking(const HTTPRequest& request, std::shared_ptr<std::atomic<bool>> abort) {
    initializeCurl();
    HTTPRequest hop = request;
    for (int followed = 0;; ++followed) {
        HTTPAnswer answer = sendOnce(hop, abort);
        std::optional<std::string> location = answer.response.header("Location");
        // At the limit the redirect itself is returned, not an error. With `redirects` at 2, at
        // most three requests are made; with 0, the first answer is final.
        if (followed >= request.redirects || !isRedirect(answer.response.statusCode) || !location) return answer;
        std::optional<URL> next = redirectTarget(hop.url, *location);
        if (!next) return answer;
        std::string from = originOf(hop.url);
        std::string to = originOf(*next);
        // A change of scheme or port counts as well as one of host. Headers once removed stay off
        // for later hops, even if one leads back to the first origin.
        if (from != to)
            std::erase_if(hop.headers, [](const auto& header) { return isCredential(header.first); });
        std::int64_t status = answer.response.statusCode;
        // A 303 turns everything but HEAD into a GET, while 301 and 302 do so only for POST; the
        // body goes with the method. 307 and 308 repeat the request as it was.
        if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
            hop.method = "GET";
            hop.body.reset();
            hop.bodyFile.reset();
        }
        hop.url = std::move(*next);
    }
}

rt::Task<HTTPAnswer> sendHTTP(HTTPRequest request) {
    // Shared by the cancellation callback and the background thread, so it lives as long as either
    // needs it. Cancelling only sets the flag; the transfer stops when progress() next reads it.
    auto abort = std::make_shared<std::atomic<bool>>(false);
    rt::CancellationToken token = co_await rt::currentToken();
    Off stopWatching = token.onCancel([abort] { abort->store(true); });
    struct StopWatching {
        Off& off;
        ~StopWatching() {
            if (off) off();
        }
    } stop{stopWatching};
    // The call is a named local: GCC 12 mishandles a lambda with init-captures made inside the
    // co_await operand (it destroys a bitwise copy of it).
    auto transfer = [request = std::move(request), abort] { return sendHTTPBlocking(request, abort); };
    HTTPAnswer answer = co_await rt::background(std::move(transfer));
    co_return answer;
}

}  // namespace vexo
