#pragma once

// Who may use the web front: every request carries the run's random token (compared in constant
// time), names the loopback host and port it was sent to (so a page of another site that resolves
// its own name to 127.0.0.1 is refused), and, when it says where it comes from, comes from the
// front's own origin; a WebSocket upgrade must say so. The token never leaves this object but
// through `token()` and the address given to the person. Any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::host {

// A request target: its path and its query parameters, percent-decoded.
struct FrontTarget {
    std::string path;
    std::map<std::string, std::string, std::less<>> query;
};

// Nothing for a target that is not an absolute path or holds a broken escape.
std::optional<FrontTarget> parseFrontTarget(std::string_view target);

struct FrontRequest {
    std::string_view target;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    bool upgrade = false;
};

enum class FrontRefusal { none, target, token, host, origin };
std::string_view toString(FrontRefusal refusal);

class FrontAccess {
public:
    explicit FrontAccess(std::string token);
    // 32 random bytes from the kernel, in hexadecimal.
    static FrontAccess random();

    const std::string& token() const { return token_; }
    // The port the front listens on, known once it listens.
    void setPort(std::uint16_t port) { port_ = port; }
    std::uint16_t port() const { return port_; }

    FrontRefusal check(const FrontRequest& request) const;
    // The origins of the front's own pages.
    bool isOwnOrigin(std::string_view origin) const;

private:
    std::string token_;
    std::uint16_t port_ = 0;
};

// Equal texts, compared without an early end, so the time taken tells nothing of where they differ.
bool sameSecret(std::string_view given, std::string_view secret);

}  // namespace vexo::host
