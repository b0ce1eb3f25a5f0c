#pragma once

// JSON-RPC as the engine reads and writes it: `RPCRequest` is just enough of an agent's request to
// route it, `RPC` builds the few answers the engine gives itself. Stateless; any thread.

#include "Wire/JSON.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo::wire {

// A body that is not one JSON-RPC request object: `code` is -32700 (parse error) when it is not
// JSON at all, -32600 (invalid request) when it is JSON of another shape.
class RPCDecodeError : public std::runtime_error {
public:
    RPCDecodeError(std::int64_t code, const std::string& reason) : std::runtime_error(reason), code(code) {}
    std::int64_t code;
};

struct RPCRequest {
    std::optional<JSON> id;            // absent (missing or null) for a notification
    std::optional<std::string> method;
    std::optional<JSON> params;

    bool operator==(const RPCRequest&) const = default;

    // The body must be one JSON object; missing and null keys are absent, unknown keys ignored.
    // Throws RPCDecodeError for anything else (not JSON, an array of requests, a method that is
    // not a string). `slack` is how many readable bytes follow `body` in memory.
    static RPCRequest decode(std::string_view body, std::size_t slack = 0);
};

namespace RPC {

// {"jsonrpc": "2.0", "id": id, "result": result}
JSON result(JSON id, JSON result);
// {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}
JSON error(JSON id, std::int64_t code, std::string message);
// An MCP tool result with one text block: result(id, {"content": [{"type": "text", "text": text}],
// "isError": isError}).
JSON text(JSON id, std::string text, bool isError);

}  // namespace RPC

}  // namespace vexo::wire
