// Fuzzes the JSON-RPC request decoder and the engine's JSON value: a decoded request holds only
// what the body holds, and any JSON text the value reads is written back to text that reads as
// the same value.

#include "Wire/JSON.h"
#include "Wire/RPC.h"

#include "Base/JsonError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using vexo::wire::JSON;
using vexo::wire::RPCRequest;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    std::optional<JSON> value;
    try {
        value = JSON::decode(body);
    } catch (const vexo::base::JsonError&) {
    }

    try {
        const RPCRequest request = RPCRequest::decode(body);
        check(value && value->asObject());
        if (request.id) check(!request.id->isNull() && *(*value)["id"] == *request.id);
        if (request.method) check(*(*value)["method"] == JSON(*request.method));
        // The engine's answers to it can always be written.
        const JSON answer = vexo::wire::RPC::text(request.id.value_or(JSON()), "x", true);
        check(answer.write().has_value() || (request.id && !request.id->write().has_value()));
    } catch (const vexo::wire::RPCDecodeError&) {
        check(!value || !value->asObject() || ((*value)["method"] && !(*value)["method"]->isNull() &&
                                               !(*value)["method"]->asString()));
    }

    if (value) {
        if (auto text = value->write()) check(JSON::decode(*text) == *value);
    }
    return 0;
}
