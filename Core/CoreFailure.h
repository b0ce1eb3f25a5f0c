#pragma once

// The failure of a verb or a request: a short machine-readable kind and a message for people.
// Clients print it as {"error":{"kind":...,"message":...}}; the server sends the same pair as the
// `error` of a reply.

#include "Base/Json.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace vexo::core {

class CoreFailure : public std::runtime_error {
public:
    CoreFailure(std::string kind, const std::string& message);

    const std::string& kind() const noexcept { return kind_; }
    // {"kind": ..., "message": ...}
    base::Json detail() const;
    // {"error": {"kind": ..., "message": ...}}
    base::Json reply() const;

private:
    std::string kind_;
};

// Reads a failure back from the `error` member of a reply; nothing unless both strings are there.
std::optional<CoreFailure> failureFromDetail(const base::Json& detail);

// "No such file or directory" for an errno value.
std::string systemMessage(int errorNumber);

}  // namespace vexo::core
