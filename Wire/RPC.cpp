// Decoding of JSON-RPC requests for routing, and the engine's own JSON-RPC answers.

#include "Wire/RPC.h"

#include "Base/JsonError.h"

#include <cmath>

namespace vexo::wire {

namespace {

std::optional<JSON> take(JSON::Object& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || found->second.isNull()) return std::nullopt;
    return std::move(found->second);
}

bool jsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string whose opening quote is at `at`.
std::size_t stringEnd(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

// The end of the value that starts at `at`.
std::size_t valueEnd(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    if (text[at] == '"') return stringEnd(text, at);
    if (text[at] != '{' && text[at] != '[') {
        std::size_t i = at;
        while (i < text.size() && !jsonBlank(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
        return i;
    }
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = stringEnd(text, i) - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// The text of the last member named `key` of the object that `text` holds (already known to be
// well-formed JSON): what the decoded tree keeps, as it was written.
std::optional<std::string_view> memberText(std::string_view text, std::string_view key) {
    std::optional<std::string_view> found;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && jsonBlank(text[i])) ++i;
    };
    skipBlanks();
    if (i >= text.size() || text[i] != '{') return std::nullopt;
    ++i;
    while (true) {
        skipBlanks();
        if (i >= text.size() || text[i] != '"') return found;
        const std::size_t keyEnd = stringEnd(text, i);
        const std::string_view rawKey = text.substr(i, keyEnd - i);
        const bool matches = rawKey.find('\\') == std::string_view::npos
                                 ? rawKey.substr(1, rawKey.size() - 2) == key
                                 : JSON::decode(rawKey) == JSON(key);
        i = keyEnd;
        skipBlanks();
        ++i;  // the colon
        skipBlanks();
        const std::size_t end = valueEnd(text, i);
        if (matches) found = text.substr(i, end - i);
        i = end;
        skipBlanks();
        if (i >= text.size() || text[i] != ',') return found;
        ++i;
    }
}

}  // namespace

RPCRequest RPCRequest::decode(std::string_view body, std::size_t slack) {
    JSON value;
    try {
        value = JSON::decode(body, slack);
    } catch (const base::JsonError& error) {
        throw RPCDecodeError(-32700, std::string("parse error: ") + error.what());
    }
    JSON::Object* object = value.asObject();
    if (!object)
        throw RPCDecodeError(-32600, value.asArray() ? "invalid request: batches are not served, send one request"
                                                     : "invalid request: the body must be one JSON object");
    RPCRequest request;
    request.id = take(*object, "id");
    // An id is a string or a number; a number no double holds could not be answered as it came.
    if (request.id && !request.id->asString() &&
        (request.id->kind() != JSON::Kind::number || !std::isfinite(*request.id->asDouble())))
        throw RPCDecodeError(-32600, "invalid request: the id must be a string or a number");
    // Integers are held exactly; any other number ("-0", "1.50", "1e2") keeps its own text, so
    // the answer carries the id as it was sent.
    if (request.id && request.id->kind() == JSON::Kind::number &&
        (!request.id->isInteger() || request.id->asInt() == 0)) {
        if (auto text = memberText(body, "id")) request.id = JSON::number(*request.id->asDouble(), std::string(*text));
    }
    if (auto method = take(*object, "method")) {
        std::string* text = method->asString();
        if (!text) throw RPCDecodeError(-32600, "invalid request: the method must be a string");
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
