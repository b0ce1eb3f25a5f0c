// The in-process engine server fixture and its socket peers.

#include "ServerFixture.h"

#include "Base/AgentKeys.h"

#include "TestSupport/GiveUp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vexo::engine {

using wire::JSON;

// Runs the engine's server and its socket peers on the test's own thread: pass() serves the loop
// once and then reads for the peers still alive, and the waiting helpers repeat such passes.
// connectApp and connectAgent list each new peer weakly, so a test that drops its last pointer
// closes that connection through the destructor. Requests go out as raw text; what comes back
// collects in the peer's buffer, which nextLine cuts into lines and parseResponse into a response.
// SetUp must install the log and build the load before start(), because options() hands the load
// to the server.
Peer::~Peer() {
    ::close(fd);
}

void Peer::read() {
    char buffer[65536];
    while (!closed) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            in.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // End of stream and hard errors such as a reset both count as closed. Bytes received
            // before stay in `in`, so an answer can still be parsed after the close.
            closed = true;
        } else {
            // Nothing is waiting, or a signal cut in; the next pass reads again.
            return;
        }
    }
}

Response parseResponse(const std::string& raw) {
    Response response;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    // Anything without the prefix or the blank line gives a response with all fields empty.
    if (!raw.starts_with("HTTP/1.1 ") || headEnd == std::string::npos) return response;
    std::size_t lineEnd = raw.find("\r\n");
    // Skips the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" leaves "200 OK".
    response.status = raw.substr(9, lineEnd - 9);
    // The last header line ends at headEnd itself, where the blank line's four bytes begin, so the
    // loop stops right after it. With no headers the two are equal from the start and it doesn't
    // run.
    while (lineEnd < headEnd) {
        const std::size_t start = lineEnd + 2;
        lineEnd = raw.find("\r\n", start);
        const std::string line = raw.substr(start, lineEnd - start);
        const std::size_t colon = line.find(": ");
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        response.headers[name] = line.substr(colon + 2);
    }
    // Content-Length is not consulted, so the body is complete only once the connection has
    // closed.
    response.body = raw.substr(headEnd + 4);
    return response;
}

namespace {

// Drops the tick callback, so nothing drives the load periodically during a test.
class IdleTicker final : public LoadTicker {
public:
    void start(std::function<void()>) override {}
};

}  // namespace

void ServerFixture::SetUp() {
    Log::useForTesting(
        std::make_shared<wire::JSONLog>(folder / "engine.jsonl", [clock = clock] { return clock->wallNow(); }, logLimits),
        "vexo-test");
    // The sampler reads the `sample` member when it is called, so a test may set it after SetUp.
    // It holds `this`, so the load must not sample once the fixture is gone.
    load = std::make_shared<Load>([this] { return sample; }, std::make_unique<IdleTicker>(),
                                  [](std::string_view name, JSON::Object fields) { Log::event(name, std::move(fields)); });
    start();
}

void ServerFixture::TearDown() {
    peers.clear();
    server.reset();
}

wire::EngineHome ServerFixture::home() const {
    return wire::EngineHome{folder / "home", "dev", std::nullopt};
}

Server::Options ServerFixture::options() {
    return Server::Options{
        .home = home(), .clock = clock, .core = core, .load = load, .binary = "12-34.5", .logThrottle = logThrottle};
}

void ServerFixture::start() {
    // Server::init runs before the assignment drops an older server, so a test that restarts the
    // engine resets `server` first if the two must not overlap.
    server = Server::init(options());
    ASSERT_TRUE(server) << "the server did not start";
}

void ServerFixture::pass() {
    if (!server) return;  // a start that failed has already failed the test
    server->runOnce(std::chrono::milliseconds(5));
    // A peer the test has dropped no longer locks and is skipped; its entry stays until TearDown.
    for (const auto& weak : peers)
        if (auto peer = weak.lock()) peer->read();
}

bool ServerFixture::pumpUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
        // Asked before the first pass and again after the last, so a condition that already holds
        // costs no pass and the last pass still counts.
        if (done()) return true;
        pass();
    }
    return done();
}

std::shared_ptr<Peer> ServerFixture::connectApp() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = home().socket();
    // The path must be shorter than sun_path; the zeroed struct supplies its terminator.
    std::memcpy(address.sun_path, path.data(), path.size());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    auto peer = std::make_shared<Peer>(fd);
    peers.push_back(peer);
    pass();  // accepted
    return peer;
}

std::shared_ptr<Peer> ServerFixture::connectAgent() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->httpPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes a loopback connect from the listen backlog, so this returns without the
    // engine having run; it accepts on a later pass.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    auto peer = std::make_shared<Peer>(fd);
    peers.push_back(peer);
    return peer;
}

void ServerFixture::sendAll(Peer& peer, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE failure instead of a
        // SIGPIPE that would end the test run.
        const ssize_t n = ::send(peer.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The engine runs on this same thread, so the socket can't drain unless the loop is
            // served here.
            pass();
        } else {
            ADD_FAILURE() << "send failed: " << std::strerror(errno);
            return;
        }
    }
}

void ServerFixture::sendLine(Peer& app, const JSON& message) {
    sendAll(app, message.data() + "\n");
}

std::optional<JSON> ServerFixture::nextLine(Peer& app) {
    if (!pumpUntil([&] { return app.in.find('\n') != std::string::npos || app.closed; }, 100)) return std::nullopt;
    // Searched again because a close ends the wait too: a line that came before the close is still
    // returned.
    const std::size_t end = app.in.find('\n');
    if (end == std::string::npos) return std::nullopt;
    const std::string line = app.in.substr(0, end);
    app.in.erase(0, end + 1);
    return JSON::decode(line);
}

std::shared_ptr<Peer> ServerFixture::helloApp(JSON::Object fields) {
    auto app = connectApp();
    // Overwrites an "op" among the caller's fields, so the message is a hello in any case.
    fields.insert_or_assign("op", "hello");
    sendLine(*app, JSON(std::move(fields)));
    auto reply = nextLine(*app);
    EXPECT_TRUE(reply && (*reply)["op"] && *(*reply)["op"] == JSON("hello"));
    return app;
}

std::string ServerFixture::request(std::string_view method, std::string_view path, std::string_view body,
                                   std::string_view extraHeaders) const {
    std::string text = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                       std::to_string(server->httpPort()) + "\r\n";
    if (!body.empty()) text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    // An "Authorization:" in the extra headers, spelled exactly so, wins over the session's key;
    // tests send wrong or empty keys that way.
    if (auto session = keyedSession(path); session && extraHeaders.find("Authorization:") == std::string_view::npos)
        text += "Authorization: Bearer " + keyFor(*session) + "\r\n";
    // Each extra header brings its own CRLF, as the blank line follows directly.
    text += extraHeaders;
    text += "\r\n";
    text += body;
    return text;
}

std::optional<std::string> ServerFixture::keyedSession(std::string_view path) {
    std::vector<std::string_view> pieces;
    // Empty pieces are dropped: "//load//hook/s1/" gives load, hook, s1. min() turns "no further
    // slash" into the path's end, and start then passes size() and ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) pieces.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() == 2 && pieces[0] == "mcp") return std::string(pieces[1]);
    if (pieces.size() == 3 && pieces[0] == "load" && pieces[1] == "hook") return std::string(pieces[2]);
    return std::nullopt;
}

std::string ServerFixture::keyFor(const std::string& session) const {
    return base::AgentKeys(base::AgentKeys::fileIn(home().home)).keyFor(session);
}

std::string ServerFixture::rpc(std::string_view method, const JSON& id, std::optional<JSON> params) const {
    JSON::Object message{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(method)}};
    if (params) message.emplace("params", *params);
    return JSON(std::move(message)).data();
}

Response ServerFixture::call(const std::string& raw) {
    auto agent = connectAgent();
    sendAll(*agent, raw);
    // Needs an answer the engine gives by itself. A call relayed to the application would wait
    // here in vain, since nobody replies for it during these passes.
    EXPECT_TRUE(pumpUntil([&] { return agent->closed; })) << "the engine kept the connection open";
    return parseResponse(agent->in);
}

std::vector<Response> ServerFixture::burst(const std::vector<std::string>& requests, const std::function<void()>& between,
                                           std::chrono::seconds limit) {
    struct Client {
        int fd = -1;
        std::string_view unsent;
        std::string in;
        bool done = false;
    };
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->httpPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<Client> clients(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Non-blocking from the start, so connects overlap; EINPROGRESS is then the normal result.
        clients[i].fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        clients[i].unsent = requests[i];
        const int result = ::connect(clients[i].fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (result != 0 && errno != EINPROGRESS) clients[i].done = true;
    }
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    std::size_t open = requests.size();
    while (open > 0 && std::chrono::steady_clock::now() < giveUp) {
        pass();
        if (between) between();
        // Recounted each round: a client stays open until its own recv sees the end.
        open = 0;
        for (Client& client : clients) {
            if (client.done) continue;
            while (!client.unsent.empty()) {
                const ssize_t n = ::send(client.fd, client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL);
                if (n <= 0) break;  // not connected yet, or full: later
                client.unsent.remove_prefix(static_cast<std::size_t>(n));
            }
            char buffer[65536];
            while (true) {
                const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    client.in.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                // ENOTCONN means the connect is still under way, so the client is tried again.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) client.done = true;
                break;
            }
            if (!client.done) ++open;
        }
    }
    EXPECT_EQ(open, 0u) << "connections still open after the limit";
    std::vector<Response> responses;
    for (Client& client : clients) {
        ::close(client.fd);
        responses.push_back(parseResponse(client.in));
    }
    return responses;
}

std::vector<JSON> ServerFixture::logged(std::string_view event) {
    // Flushed before the file is opened, so records still on their way are read too.
    EXPECT_TRUE(Log::flush(vexo::testing::kGiveUp));
    std::ifstream in(folder / "engine.jsonl");
    std::vector<JSON> records;
    std::string line;
    while (std::getline(in, line)) {
        JSON record = JSON::decode(line);
        if (record["event"] && *record["event"] == JSON(std::string(event))) records.push_back(std::move(record));
    }
    return records;
}

}  // namespace vexo::engine
