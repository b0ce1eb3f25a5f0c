// The latency baseline of the engine benchmark: a single-threaded poll loop on 127.0.0.1 that
// reads one request head per connection and answers a fixed JSON body with "Connection: close",
// the same shape as the engine's own answers, doing nothing else.
//   BareResponder <file>   (binds a free port and writes its number to the file)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps one Client per open socket in a map and rebuilds the poll set from that map on each round.
// A client is read until complete() accepts its input, then its answering flag turns on and the
// same record tracks how much of the answer has gone out. Closing a socket and erasing its record
// happen together. The loop has no exit, so the process runs until it is stopped from outside. The
// 36 in the header is the byte length of the JSON body and must change with it.
const std::string answer =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 36\r\nContent-Type: application/json\r\n\r\n"
    "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}";

struct Client {
    std::string in;
    std::size_t sent = 0;
    bool answering = false;
};

// The request is complete once its head has ended and Content-Length bytes follow.
bool complete(const std::string& in) {
    // Example: with the head ending at 100 and a Content-Length of 20, the request needs 100 + 4 +
    // 20 = 124 bytes.
    const std::size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t length = 0;
    const std::size_t header = in.find("Content-Length:");
    // The position test ignores a match inside the body; 15 is the length of "Content-Length:",
    // and strtoul skips the space after it.
    if (header != std::string::npos && header < end) length = std::strtoul(in.c_str() + header + 15, nullptr, 10);
    return in.size() >= end + 4 + length;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: BareResponder <port file>\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
        std::perror("BareResponder");
        return 1;
    }
    // The bind used port 0, so the number the kernel chose has to be read back. It is written out
    // only after listen, when connections to it can already queue.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    if (FILE* file = std::fopen(argv[1], "w")) {
        std::fprintf(file, "%u\n", ntohs(address.sin_port));
        std::fclose(file);
    }
    std::map<int, Client> clients;
    std::vector<pollfd> set;
    char buffer[65536];
    while (true) {
        set.clear();
        set.push_back({listener, POLLIN, 0});
        for (const auto& [fd, client] : clients) set.push_back({fd, static_cast<short>(client.answering ? POLLOUT : POLLIN), 0});
        ::poll(set.data(), set.size(), 1000);
        for (const pollfd& entry : set) {
            if (entry.revents == 0) continue;
            if (entry.fd == listener) {
                // The listener does not block, so this takes every waiting connection and ends
                // when accept4 returns a negative value. clients[fd] creates the empty record,
                // which is polled from the next round on.
                for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) clients[fd];
                continue;
            }
            Client& client = clients[entry.fd];
            bool done = false;
            if (!client.answering) {
                const ssize_t n = ::recv(entry.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    done = true;
                } else {
                    client.in.append(buffer, static_cast<std::size_t>(n));
                    client.answering = complete(client.in);
                }
            }
            // Tried in the same round that completed the request, without waiting for POLLOUT.
            // After a partial send the client stays in the map and the next round continues from
            // sent.
            if (client.answering && !done) {
                const ssize_t n = ::send(entry.fd, answer.data() + client.sent, answer.size() - client.sent, MSG_NOSIGNAL);
                if (n > 0) client.sent += static_cast<std::size_t>(n);
                done = n < 0 || client.sent == answer.size();
            }
            if (done) {
                ::close(entry.fd);
                clients.erase(entry.fd);
            }
        }
    }
}
