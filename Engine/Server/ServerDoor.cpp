// The door of the agents' endpoints: who may call VEXO's tools. Every agent runs on this computer,
// names the engine by its loopback address, sends no Origin (only browsers do) and carries the key
// VEXO gave its session alone. Anything else is turned away here, before a request is routed.

#include "Server/Server.h"

#include "Log.h"

#include <algorithm>

namespace vexo::engine {

using wire::HTTPRequest;

namespace {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool loopbackName(std::string_view host) {
    return host == "127.0.0.1" || equalsIgnoringASCIICase(host, "localhost");
}

// The key of an "Authorization: Bearer <key>" header; nothing when there is no such header.
std::optional<std::string_view> bearerKey(const HTTPRequest& request) {
    const auto found = request.headers.find("authorization");
    if (found == request.headers.end()) return std::nullopt;
    const std::string_view value = found->second;
    constexpr std::string_view scheme = "bearer ";
    if (value.size() < scheme.size() || !equalsIgnoringASCIICase(value.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view key = value.substr(scheme.size());
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    return key;
}

constexpr std::string_view unkeyedText =
    "This agent was started before VEXO's tools asked for a key, so it can't use them. Restart the agent to "
    "use VEXO's tools again.";
constexpr std::string_view wrongKeyText = "This request's key isn't the key of the session it names.";

}  // namespace

// A page in the user's browser can reach 127.0.0.1 too, but its requests carry the page's Origin,
// or, through a rebound DNS name, a Host that is not ours. A page served from this computer is as
// foreign as any other: a dev server started in a hostile repository serves one.
std::optional<std::string> Server::foreignRequest(const HTTPRequest& request) const {
    const std::string port = std::to_string(httpPort_);
    const auto host = request.headers.find("host");
    const std::string_view value = host == request.headers.end() ? std::string_view() : host->second;
    const auto colon = value.rfind(':');
    if (colon == std::string_view::npos || !loopbackName(value.substr(0, colon)))
        return "Host must be 127.0.0.1 or localhost";
    if (value.substr(colon + 1) != port) return "Host must name this engine's port, " + port;
    if (request.headers.contains("origin")) return "requests from web pages are refused: agents send no Origin";
    return std::nullopt;
}

// The key is compared in constant time and never logged: what reaches the log is that a request
// was refused, and why.
bool Server::admitted(Conn& conn, const HTTPRequest& request, const std::string& session) {
    const std::optional<std::string_view> key = bearerKey(request);
    if (!key) {
        refuseUnkeyed(conn);
        return false;
    }
    if (keys_.admits(session, *key)) return true;
    logSparingly("mcp.refused", "403 Forbidden", {{"status", "403 Forbidden"}});
    refuse(conn, "403 Forbidden", -32600, std::string(wrongKeyText));
    return false;
}

void Server::refuseUnkeyed(Conn& conn) {
    logSparingly("mcp.refused", "401 Unauthorized", {{"status", "401 Unauthorized"}});
    refuse(conn, "401 Unauthorized", -32600, std::string(unkeyedText));
}

}  // namespace vexo::engine
