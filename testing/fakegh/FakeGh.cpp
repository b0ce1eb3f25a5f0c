// fake-gh: a stand-in for GitHub's `gh` command-line tool in tests of GitHub feeds, installed as
// "gh" on the PATH a test's login shell sets. `gh api [-X GET] [-H HEADER]... PATH` sends a GET of
// PATH to the service at $FAKE_GH_SERVICE (a loopback http origin) and prints the answer's body; an
// answer of another status prints gh's error line ("gh: Not Found (HTTP 404)") and exits 1.
// `gh api graphql --input -` POSTs standard input, a JSON query, to "/graphql" of the same service
// and prints the answer the same way (`--input FILE` sends the file).
// `gh auth token` prints $FAKE_GH_TOKEN, or says it is not logged in and exits 1. Offline.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "unknown command\n");
    return 1;
}

// Host and port of "http://127.0.0.1:PORT".
bool loopbackPort(std::string_view origin, std::uint16_t& port) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!origin.starts_with(prefix)) return false;
    port = static_cast<std::uint16_t>(std::atoi(std::string(origin.substr(prefix.size())).c_str()));
    return port != 0;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string_view reason(int status) {
    switch (status) {
    case 401: return "Bad credentials";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Validation Failed";
    default: return "Server Error";
    }
}

struct ApiCall {
    std::string method = "GET";
    std::string path;
    std::optional<std::string> body;
};

int api(const ApiCall& call) {
    const char* service = std::getenv("FAKE_GH_SERVICE");
    std::uint16_t port = 0;
    if (!service || !loopbackPort(service, port)) {
        std::fprintf(stderr, "error connecting to api.github.com\n");
        return 1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "error connecting to api.github.com\n");
        return 1;
    }
    std::string target = call.path.starts_with("/") ? call.path : "/" + call.path;
    std::string request = call.method + " " + target +
                          " HTTP/1.1\r\nHost: api.github.com\r\nAccept: application/vnd.github+json\r\n";
    if (call.body)
        request += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                   std::to_string(call.body->size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (call.body) request += *call.body;
    std::string answer;
    if (sendAll(fd, request)) {
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::size_t headEnd = answer.find("\r\n\r\n");
    if (!answer.starts_with("HTTP/1.") || headEnd == std::string::npos) {
        std::fprintf(stderr, "error connecting to api.github.com\n");
        return 1;
    }
    int status = std::atoi(answer.c_str() + answer.find(' ') + 1);
    std::string body = answer.substr(headEnd + 4);
    if (status < 200 || status > 299) {
        std::fprintf(stderr, "gh: %s (HTTP %d)\n", std::string(reason(status)).c_str(), status);
        return 1;
    }
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 2 && words[0] == "auth" && words[1] == "token") {
        const char* token = std::getenv("FAKE_GH_TOKEN");
        if (!token || !*token) {
            std::fprintf(stderr, "no oauth token found for github.com\nTo get started with GitHub CLI, please run:  gh auth login\n");
            return 1;
        }
        std::printf("%s\n", token);
        return 0;
    }
    if (words.empty() || words[0] != "api") return usage();
    ApiCall call;
    std::optional<std::string> method;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const bool valued = i + 1 < words.size();
        if (words[i] == "-X" && valued) {
            method = words[++i];
        } else if (words[i] == "-H" && valued) {
            ++i;
        } else if (words[i] == "--input" && valued) {
            const std::string& source = words[++i];
            if (source == "-") {
                call.body = std::string(std::istreambuf_iterator<char>(std::cin), {});
            } else {
                std::ifstream file(source, std::ios::binary);
                if (!file) {
                    std::fprintf(stderr, "open %s: no such file or directory\n", source.c_str());
                    return 1;
                }
                call.body = std::string(std::istreambuf_iterator<char>(file), {});
            }
        } else {
            call.path = words[i];
        }
    }
    if (call.path.empty()) return usage();
    // gh posts a body unless told otherwise, and "graphql" names the GraphQL endpoint.
    call.method = method.value_or(call.body ? "POST" : "GET");
    return api(call);
}
