// The failure type shared by the client verbs and the server's replies.

#include "CoreFailure.h"

#include <cstring>

namespace vexo::core {

// Carries a kind and a message as an exception and converts the pair to JSON and back, so a
// failure raised in the server can be thrown again in the client.
CoreFailure::CoreFailure(std::string kind, const std::string& message)
    : std::runtime_error(message), kind_(std::move(kind)) {}

base::Json CoreFailure::detail() const {
    return base::Json::object({{"kind", kind_}, {"message", std::string(what())}});
}

base::Json CoreFailure::reply() const { return base::Json::object({{"error", detail()}}); }

std::optional<CoreFailure> failureFromDetail(const base::Json& detail) {
    const base::Json* kind = detail.find("kind");
    const base::Json* message = detail.find("message");
    if (!kind || !message || !kind->asString() || !message->asString()) return std::nullopt;
    return CoreFailure(*kind->asString(), *message->asString());
}

// This strerror_r returns the text, which may be a constant string and not `buffer`, so the
// returned pointer is used.
std::string systemMessage(int errorNumber) {
    char buffer[256];
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace vexo::core
