// The application control protocol on the server's side: splitting control connections into
// lines and applying hello, ready, tools and mcp-reply.

#include "Server/Server.h"

#include "Log.h"

#include <unistd.h>

namespace vexo::engine {

using wire::Control;
using wire::JSON;

void Server::handleControl(const std::shared_ptr<Conn>& conn) {
    std::string& in = conn->inbuf;
    std::size_t start = 0;
    while (!conn->dead()) {
        const std::size_t end = in.find('\n', std::max(start, conn->scanned));
        if (end == std::string::npos) break;
        const std::string_view line(in.data() + start, end - start);
        std::optional<Control> message;
        try {
            // The rest of the buffer lies after the line, so the parser may read it as padding.
            message = Control::decode(line, in.capacity() - end);
        } catch (const wire::ControlDecodeError&) {
            // A line that is not a control message is skipped without a trace.
        }
        start = end + 1;
        if (message) control(conn, std::move(*message));
    }
    in.erase(0, start);
    conn->scanned = in.size();  // no line feed in what is left: the next search starts after it
    if (in.size() > maxControlLine) conn->kill();
}

void Server::control(const std::shared_ptr<Conn>& conn, Control message) {
    switch (message.op) {
        case Control::Op::hello: {
            if (app_ && app_ != conn) app_->kill();  // its relayed calls keep waiting for a reply
            app_ = conn;
            initializeResult_ = std::move(message.initialize);
            toolList_ = message.tools ? std::move(*message.tools) : JSON::Array{};
            if (options_.core) watchCore(options_.core->ensure());
            Control reply{.op = Control::Op::hello,
                          .protocol = 2,
                          .pid = ::getpid(),
                          .binary = options_.binary,
                          .core = options_.home.core(),
                          .mcpPort = httpPort_};
            conn->send(reply);
            Log::event("app.hello", {{"protocol", message.protocol ? JSON(*message.protocol) : JSON()},
                                     {"app_pid", message.pid ? JSON(*message.pid) : JSON()},
                                     {"tools", toolList_.size()}});
            break;
        }
        case Control::Op::ready:
            flushQueue();
            break;
        case Control::Op::tools:
            toolList_ = message.tools ? std::move(*message.tools) : JSON::Array{};
            Log::event("app.tools", {{"tools", toolList_.size()}});
            break;
        case Control::Op::mcp:
            break;
        case Control::Op::mcpReply: {
            if (!message.id) break;
            auto found = pending_.find(*message.id);
            if (found == pending_.end()) break;
            Pending call = std::move(found->second);
            pending_.erase(found);
            answerReply(std::move(call), std::move(message.status), std::move(message.body));
            break;
        }
    }
}

void Server::flushQueue() {
    const std::size_t calls = queued_.size();
    for (Queued& call : queued_) {
        if (!app_) continue;
        app_->send(Control{.op = Control::Op::mcp,
                           .id = nextID_++,
                           .session = std::move(call.session),
                           .body = std::move(call.body),
                           .queued = true});
    }
    if (calls > 0) Log::event("mcp.queue.flush", {{"calls", calls}});
    queued_.clear();
}

}  // namespace vexo::engine
