#pragma once

// A small HTTP client for the kit and the host, on libcurl: one request, the whole answer in
// memory, the body sent from memory or read from a file while it goes. Only https reaches other
// machines; plain http is allowed to loopback addresses (127.0.0.0/8, ::1, "localhost"), and to
// any host only for a GET or HEAD that carries nothing (no header, no body, no user in the
// address), as a read of a public page. Loopback never goes through a proxy. Redirects are
// followed only when the request asks, each hop checked as a request of its own, and the
// credentials a request carries (Authorization, Cookie) are dropped on a hop to another origin or
// from https down to http. Anything else is refused before a connection is made. Nothing here
// logs, so the credentials a request carries never reach a log.
//
// `sendHTTP` runs the transfer on the thread pool and resumes on the main loop; cancelling the task
// aborts the transfer. `sendHTTPBlocking` may run on any thread but the main one.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    std::string method = "GET";  // an upper-case token: "GET", "PUT", "POST", "DELETE" ...
    URL url;
    HTTPHeaders headers;
    std::optional<Data> body;
    double timeout = 60;  // seconds for the whole transfer (for connecting only, with idleTimeout)
    // Sent as the body instead of `body`: this file's bytes, read while they are sent.
    std::optional<std::string> bodyFile;
    // When set, the transfer has no overall limit: it is given up once no byte has moved either way
    // for this many seconds (whole seconds, at least one).
    std::optional<double> idleTimeout;
    // How many redirects (301, 302, 303, 307, 308) to follow; 0 gives the redirect as the answer.
    int redirects = 0;
    // The most bytes of body to take; a longer answer fails with HTTPError(tooLarge).
    std::optional<std::size_t> maxBody;
};

struct HTTPResponse {
    URL url;
    std::int64_t statusCode = 0;
    HTTPHeaders headers;  // names as received, in order

    // The first header of that name, letter case ignored.
    VEXO_EXPORT std::optional<std::string> header(std::string_view name) const;
};

struct HTTPAnswer {
    Data body;
    HTTPResponse response;
};

class VEXO_EXPORT HTTPError : public std::runtime_error {
public:
    enum class Kind {
        refused,    // not sent: the URL, method or a header is not allowed
        transport,  // sent or tried, but no answer came (connection, TLS, time-out)
        cancelled,  // the caller gave up
        tooLarge,   // the answer's body was longer than the request allowed ("answer too large")
    };

    HTTPError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ~HTTPError() override;

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Whether the host names this machine: "localhost", an IPv4 address in 127.0.0.0/8, or ::1.
VEXO_EXPORT bool isLoopbackHost(std::string_view host);
// Throws HTTPError(refused) with the reason unless the URL is https, or http to a loopback host.
VEXO_EXPORT void checkSendableURL(const URL& url);
// The same for a whole request, which may also be a GET or HEAD that carries nothing over http to
// any host; the method and the headers are checked too.
VEXO_EXPORT void checkSendableRequest(const HTTPRequest& request);

// Sends the request and gives the answer whatever its status. `abort`, when given, is polled
// during the transfer; setting it stops the transfer with HTTPError(cancelled).
VEXO_EXPORT HTTPAnswer sendHTTPBlocking(const HTTPRequest& request,
                                        std::shared_ptr<std::atomic<bool>> abort = nullptr);
VEXO_EXPORT rt::Task<HTTPAnswer> sendHTTP(HTTPRequest request);

}  // namespace vexo
