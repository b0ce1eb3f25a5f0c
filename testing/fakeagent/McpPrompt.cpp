// Calling an MCP tool over loopback HTTP for the prompt "mcp: <tool> <JSON>".

#include "McpPrompt.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexo::fakeagent {

namespace {

// Turns a typed "mcp:" prompt into one JSON-RPC call and its answer. mcpRequest splits the prompt,
// configuredServer or serverInFile supplies the URL and headers, and callTool checks the URL,
// posts the call and picks the text out of the reply. The steps below callTool report trouble by
// an exception or an empty optional, and callTool folds both into an answer with isError set. No
// state is kept between calls: each one opens its own connection.
struct Endpoint {
    int port = 0;
    std::string path;
};

// Only plain http on the loopback address: the fake agent never leaves the machine.
std::optional<Endpoint> loopbackEndpoint(const std::string& url) {
    for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
        if (!url.starts_with(prefix)) continue;
        std::string rest = url.substr(prefix.size());
        std::size_t slash = rest.find('/');
        std::string port = rest.substr(0, slash);
        // The digits are checked first because stoi alone would read "80abc" as 80 and accept a
        // sign or leading blanks.
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return Endpoint{std::stoi(port), slash == std::string::npos ? "/" : rest.substr(slash)};
    }
    return std::nullopt;
}

// Sends one request and returns the bytes after the header block as they came; the caller's JSON
// parse decides whether they are usable. Failures are thrown as runtime_error with a text fit to
// show.
std::string post(const Endpoint& endpoint, const McpServer& server, const std::string& body) {
    base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) throw std::runtime_error(std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
    // The connection goes to the loopback constant whichever of the two host names the URL used,
    // so no name lookup takes place.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error(std::string("cannot connect: ") + std::strerror(errno));
    std::string request = "POST " + endpoint.path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(endpoint.port) +
                          "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n";
    for (const auto& [name, value] : server.headers) request += name + ": " + value + "\r\n";
    // "Connection: close" asks the server to end the stream after its answer. The read loop below
    // relies on that: it stops at the end of the stream, not at a length.
    request += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL makes a closed connection an EPIPE error here instead of a SIGPIPE that
        // could end the process. send may take only part of the data, so the loop goes on from
        // what was taken.
        ssize_t put = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw std::runtime_error(std::string("cannot send: ") + std::strerror(errno));
        sent += static_cast<std::size_t>(put);
    }
    std::string response;
    char buffer[8192];
    for (ssize_t got; (got = ::read(socket.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        // A read error keeps what has arrived; the search for the blank line then tells whether
        // there is an answer at all.
        if (got < 0) break;
        response.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t end = response.find("\r\n\r\n");
    if (end == std::string::npos) throw std::runtime_error("no answer");
    return response.substr(end + 4);
}

}  // namespace

// For "mcp: echo {}" rest is " echo {}", start is 1 and space is 5, so the tool is "echo" and the
// arguments begin at 6. A prompt with nothing but blanks after the colon is no request.
std::optional<McpRequest> mcpRequest(const std::string& prompt) {
    if (!prompt.starts_with("mcp:")) return std::nullopt;
    std::string rest = prompt.substr(4);
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    std::size_t space = rest.find(' ', start);
    McpRequest request{rest.substr(start, space == std::string::npos ? std::string::npos : space - start), "{}"};
    // Blanks after the tool name alone do not count as arguments, so the default "{}" stays.
    if (space != std::string::npos && rest.find_first_not_of(' ', space) != std::string::npos)
        request.arguments = rest.substr(rest.find_first_not_of(' ', space));
    if (request.arguments.starts_with('@')) {
        try {
            request.arguments = base::readTextFile(request.arguments.substr(1));
        } catch (const std::exception& error) {
            // The error text stands in for the arguments, so the failure surfaces when callTool
            // parses them.
            request.arguments = error.what();
        }
    }
    return request;
}

std::optional<McpServer> configuredServer(const std::string& configText) {
    try {
        base::Json config = base::parseJson(configText);
        const base::Json* servers = config.find("mcpServers");
        if (!servers || !servers->asObject() || servers->asObject()->empty()) return std::nullopt;
        const base::Json& first = servers->asObject()->front().value;
        std::optional<std::string> url = first.stringAt("url");
        if (!url) return std::nullopt;
        McpServer server{*url, {}};
        // Headers are optional, and one whose value is not a string is left out without rejecting
        // the server.
        if (const base::Json* headers = first.find("headers"); headers && headers->asObject())
            for (const base::JsonMember& header : *headers->asObject())
                if (header.value.asString()) server.headers.emplace_back(header.key, *header.value.asString());
        return server;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<McpServer> serverInFile(const std::string& path) {
    try {
        // Only the read can throw FileError here, since configuredServer catches its own parse
        // errors.
        return configuredServer(base::readTextFile(path));
    } catch (const base::FileError&) {
        return std::nullopt;
    }
}

McpAnswer callTool(const std::optional<McpServer>& server, const McpRequest& request) {
    try {
        std::optional<Endpoint> endpoint = server ? loopbackEndpoint(server->url) : std::nullopt;
        if (!endpoint) return {"no loopback MCP server is configured", true};
        // Parsing first sends the arguments as a JSON value instead of a quoted string, and
        // malformed text fails before a connection is opened.
        base::Json arguments = base::parseJson(request.arguments);
        base::Json call = base::Json::object(
            {{"jsonrpc", "2.0"},
             {"id", 1},
             {"method", "tools/call"},
             {"params", base::Json::object({{"name", request.tool}, {"arguments", arguments}})}});
        base::Json answer = base::parseJson(post(*endpoint, *server, *base::writeJson(call, {})));
        // JSON-RPC reports a failed call as "error", while a tool that ran and failed sets
        // "isError" inside "result"; both end as isError in the answer.
        if (const base::Json* error = answer.find("error"))
            return {error->stringAt("message").value_or("the call failed"), true};
        const base::Json* result = answer.find("result");
        const base::Json* content = result ? result->find("content") : nullptr;
        // Text blocks are joined without a separator, and blocks without "text" add nothing. A
        // result without content gives an empty text, not an error.
        std::string text;
        if (content && content->asArray())
            for (const base::Json& block : *content->asArray()) text += block.stringAt("text").value_or("");
        const base::Json* isError = result ? result->find("isError") : nullptr;
        return {text, isError && isError->asBool().value_or(false)};
    } catch (const std::exception& error) {
        return {error.what(), true};
    }
}

}  // namespace vexo::fakeagent
