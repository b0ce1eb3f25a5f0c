// Decoding of JSON-RPC requests for routing, and the engine's own JSON-RPC answers.

#include "Wire/RPC.h"

#include "Base/JsonError.h"

namespace vexo::wire {

namespace {

std::optional<JSON> take(JSON::Object& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || found->second.isNull()) return std::nullopt;
    return std::move(found->second);
}

}  // namespace

RPCRequest RPCRequest::decode(std::string_view body, std::size_t slack) {
    JSON value;
    try {
        value = JSON::decode(body, slack);
    } catch (const base::JsonError& error) {
        throw RPCDecodeError(error.what());
    }
    JSON::Object* object = value.asObject();
    if (!object) throw RPCDecodeError("a JSON-RPC request must be one JSON object");
    RPCRequest request;
    request.id = take(*object, "id");
    if (auto method = take(*object, "method")) {
        std::string* text = method->asString();
        if (!text) throw RPCDecodeError("the JSON-RPC method must be a string");
        request.method = std::move(*text);
    }
    request.params = take(*object, "params");
    return request;
}

namespace RPC {

JSON result(JSON id, JSON result) {
    return JSON(JSON::Object{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"result", std::move(result)}});
}

JSON error(JSON id, std::int64_t code, std::string message) {
    JSON detail(JSON::Object{{"code", code}, {"message", std::move(message)}});
    return JSON(JSON::Object{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"error", std::move(detail)}});
}

JSON text(JSON id, std::string text, bool isError) {
    JSON block(JSON::Object{{"type", "text"}, {"text", std::move(text)}});
    JSON content(JSON::Object{{"content", JSON::Array{std::move(block)}}, {"isError", isError}});
    return result(std::move(id), std::move(content));
}

}  // namespace RPC

}  // namespace vexo::wire
