#pragma once

// `Control`: one message of the application control protocol on engine.sock, one compact JSON
// object per line. Plain value; any thread. Absent fields are left out of the JSON, never null.
//
//   application to engine: hello (protocol, pid, initialize, tools), ready, tools (tools),
//                          mcp-reply (id, status, body)
//   engine to application: hello (protocol, pid, binary, core, mcpPort), mcp (id, session, body, queued)

#include "Wire/JSON.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo::wire {

// A line that is not a Control message: not JSON, no or an unknown op, a wrongly typed field.
class ControlDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Control {
    enum class Op { hello, ready, tools, mcp, mcpReply };

    Op op = Op::hello;
    std::optional<std::int64_t> protocol;  // the sender's protocol number; the engine sends 2
    std::optional<std::int64_t> pid;       // the sender's process id
    std::optional<std::string> binary;     // identity of the engine's program file
    std::optional<std::string> core;       // the terminal core session name
    std::optional<std::int64_t> mcpPort;   // the engine's HTTP port on 127.0.0.1
    std::optional<JSON> initialize;        // the application's MCP initialize result
    std::optional<JSON::Array> tools;      // the application's MCP tool descriptions
    std::optional<std::int64_t> id;        // relay id of an mcp / mcp-reply
    std::optional<std::string> session;    // agent session named in the request path
    std::optional<std::string> body;       // JSON-RPC request (mcp) or response (mcp-reply) text
    std::optional<std::string> status;     // HTTP status text of an mcp-reply; "200 OK" when absent
    std::optional<bool> queued;            // mcp: the call waited in the queue and was answered

    bool operator==(const Control&) const = default;

    // Compact JSON without the line feed; nothing when a value cannot be written (a number that is
    // not finite inside `initialize` or `tools`).
    std::optional<std::string> encode() const;

    // Decodes one line (a trailing carriage return is white space). `op` is required; other keys
    // may be missing or null; unknown keys are ignored. Throws ControlDecodeError. `slack` is how
    // many readable bytes follow `line` in memory.
    static Control decode(std::string_view line, std::size_t slack = 0);
};

std::string_view toString(Control::Op op);
std::optional<Control::Op> controlOpFromString(std::string_view raw);

}  // namespace vexo::wire
