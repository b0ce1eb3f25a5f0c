// A stand-in application for the engine benchmark: connects to engine.sock, says hello and ready,
// and answers every relayed call at once with a one-line tool result under the call's own id.
//   EngineBenchApp <path of engine.sock>

#include "Wire/Control.h"
#include "Wire/RPC.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace vexo::wire;

namespace {

// Exchanges newline-terminated Control messages with the engine over one blocking Unix socket.
// After the greeting, main collects received bytes, cuts them into lines, and gathers the replies
// to the calls among them. The replies to one read go out through writeAll together, before the
// next read. The program ends when the connection closes or fails.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string line(const Control& message) {
    return *message.encode() + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: EngineBenchApp <engine.sock>\n");
        return 2;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most its size less one is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("EngineBenchApp: connect");
        return 1;
    }
    writeAll(fd, line(Control{.op = Control::Op::hello, .protocol = 2, .pid = ::getpid(), .tools = JSON::Array{}}) +
                     line(Control{.op = Control::Op::ready}));

    std::string in;
    std::string out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        in.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        // Handles the complete lines only. With "A\nB\nC" it takes A and B and leaves start at 4;
        // the erase below then keeps C until the rest of it arrives.
        for (std::size_t end; (end = in.find('\n', start)) != std::string::npos; start = end + 1) {
            try {
                const Control message = Control::decode(std::string_view(in).substr(start, end - start));
                // The control id and the body are both needed for a reply. An absent queued flag
                // does not equal true, so such a call is answered.
                if (message.op != Control::Op::mcp || !message.id || !message.body || message.queued == true) continue;
                const RPCRequest request = RPCRequest::decode(*message.body);
                const JSON answer = RPC::text(request.id.value_or(JSON()), "Shown in the session's stage.", false);
                // Two ids are in play: this one is the control message's, while the body carries
                // the id of the JSON-RPC request inside it.
                out += line(Control{.op = Control::Op::mcpReply, .id = message.id, .body = answer.data()});
            } catch (const std::exception&) {
                // Not a call this stand-in answers.
            }
        }
        in.erase(0, start);
        // A failed write means the engine is gone, which ends the program with the same status as
        // a closed connection.
        if (!out.empty() && !writeAll(fd, out)) return 0;
        out.clear();
    }
}
