// The burst case of the engine benchmark: opens N connections to one URL at the same moment,
// posts one JSON-RPC body on each as soon as it is connected, and counts what came back: answers
// (200), refusals with a body (503 and the like), replies without a body or none at all, and
// connections that failed. Prints one line, "BURST connections answered refused empty failed ms".
//   BurstClient <port> <path> <body file> <connections>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Drives all connections from one thread with non-blocking sockets and a poll loop. Each
// Connection first sends its copy of the request, then collects the reply in its buffer until the
// server closes, which is how the end of a reply is recognised. The loop ends when no connection
// is open or after 30 seconds. Only then are the collected bytes sorted into the counts, so
// parsing adds nothing to the measured time.
struct Connection {
    int fd = -1;
    std::string request;
    std::size_t sent = 0;
    std::string in;
    bool done = false;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: BurstClient <port> <path> <body file> <connections> <session key>\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    std::ifstream file(argv[3], std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int count = std::atoi(argv[4]);
    const std::string key = argv[5];
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Each connection holds a descriptor, so the soft limit is raised to the hard one to leave
    // room for a large burst.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    // Built once and copied to each connection. "Connection: close" matters here, because the
    // reading side waits for the end of the stream and does not look at the reply's
    // Content-Length.
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                                "Connection: close\r\nAuthorization: Bearer " + key + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // Taken before the first socket is opened, so the time to connect is part of the result.
    const auto start = std::chrono::steady_clock::now();
    std::vector<Connection> connections(static_cast<std::size_t>(count));
    for (Connection& c : connections) {
        c.request = request;
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // A non-blocking connect normally reports EINPROGRESS and finishes later; any other error
        // settles the connection here, and it is never polled.
        if (c.fd < 0 || (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS))
            c.done = c.failed = true;
    }
    const auto giveUp = start + std::chrono::seconds(30);
    int open = count;
    while (open > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::vector<pollfd> set;
        // Runs parallel to set: owners[i] is the connection behind set[i]. The pointers stay valid
        // because connections gets its full size at the start and does not grow.
        std::vector<Connection*> owners;
        for (Connection& c : connections) {
            if (c.done) continue;
            // POLLOUT covers two waits: for the connect to finish and for room to send the rest of
            // the request. Replies are waited for only once the request is out.
            set.push_back({c.fd, static_cast<short>(c.sent < c.request.size() ? POLLOUT : POLLIN), 0});
            owners.push_back(&c);
        }
        ::poll(set.data(), set.size(), 100);
        for (std::size_t i = 0; i < set.size(); ++i) {
            Connection& c = *owners[i];
            if (set[i].revents == 0) continue;
            if (c.sent < c.request.size()) {
                const ssize_t n = ::send(c.fd, c.request.data() + c.sent, c.request.size() - c.sent, MSG_NOSIGNAL);
                if (n > 0) c.sent += static_cast<std::size_t>(n);
                // errno means something only when send did not succeed, hence the order of the
                // test. With EAGAIN the connection simply waits for the next round.
                if (n > 0 || errno == EAGAIN) continue;
                c.failed = true;  // closed on us: whatever it said before is still read below
            }
            char buffer[16384];
            while (true) {
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    c.in.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                // EAGAIN normally means that more may come later, so the connection stays open.
                // After a failed send there is no later round: what has already arrived is taken
                // and the connection ends.
                if (n == 0 || errno != EAGAIN || c.failed) c.done = true;
                break;
            }
        }
        open = 0;
        for (const Connection& c : connections) open += c.done ? 0 : 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    int answered = 0, refused = 0, empty = 0, failed = 0;
    for (Connection& c : connections) {
        ::close(c.fd);
        const std::size_t head = c.in.find("\r\n\r\n");
        // The 4 is the length of the blank line. "HTTP/1.1 200 OK" followed directly by it has
        // head = 15 and a size of 19, which is not more than 19, so it has no body.
        const bool hasBody = head != std::string::npos && c.in.size() > head + 4;
        // The order decides the class: a connection whose send failed but which still received a
        // reply is counted by that reply, so an early 503 with a body is a refusal.
        if (c.failed && c.in.empty()) ++failed;
        else if (!hasBody) ++empty;
        else if (c.in.starts_with("HTTP/1.1 200 ")) ++answered;
        else ++refused;
    }
    std::printf("BURST %d %d %d %d %d %.1f\n", count, answered, refused, empty, failed + open, ms);
    return 0;
}
