// The web front's request checks: token, host and origin.

#include "Front/FrontAccess.h"

#include "Base/SecureRandom.h"

#include <cstdio>

namespace vexo::host {

namespace {

// Decides whether a request may use the web front. check() compares the host and origin with the
// front's port, then splits and decodes the target to find its token, and returns the first
// refusal met, or none. setPort() has to come before the checks, because until then the expected
// host ends in port 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives nothing when a '%' lacks two hexadecimal digits after it; "a%2Fb+c" gives "a/b c".
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Splits at '?', '&' and '=' before decoding, so an encoded separator stays in its value:
// "/a?x=1%262&y" gives the path "/a", x as "1&2" and y as an empty text.
std::optional<FrontTarget> parseFrontTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    FrontTarget parsed;
    std::string_view path = target.substr(0, target.find('?'));
    auto decodedPath = percentDecoded(path);
    if (!decodedPath) return std::nullopt;
    parsed.path = *decodedPath;
    if (path.size() == target.size()) return parsed;
    std::string_view query = target.substr(path.size() + 1);
    while (!query.empty()) {
        std::string_view pair = query.substr(0, query.find('&'));
        // The pair goes together with its '&'; the minimum covers the last pair, which has none.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        if (pair.empty()) continue;
        std::size_t equals = pair.find('=');
        auto key = percentDecoded(pair.substr(0, equals));
        auto value = percentDecoded(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!key || !value) return std::nullopt;
        parsed.query.emplace(std::move(*key), std::move(*value));  // the first of repeated keys counts
    }
    return parsed;
}

std::string_view toString(FrontRefusal refusal) {
    switch (refusal) {
    case FrontRefusal::none: return "none";
    case FrontRefusal::target: return "target";
    case FrontRefusal::token: return "token";
    case FrontRefusal::host: return "host";
    case FrontRefusal::origin: return "origin";
    }
    return "none";
}

FrontAccess::FrontAccess(std::string token) : token_(std::move(token)) {}

// Each byte becomes two lowercase digits, 64 in all, the form readFrontAddress accepts when a kept
// token is read back.
FrontAccess FrontAccess::random() {
    std::string token;
    for (std::uint8_t byte : base::secureRandomBytes(32)) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return FrontAccess(std::move(token));
}

bool FrontAccess::isOwnOrigin(std::string_view origin) const {
    const std::string port = std::to_string(port_);
    return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

FrontRefusal FrontAccess::check(const FrontRequest& request) const {
    const std::string port = std::to_string(port_);
    if (!request.host || (*request.host != "127.0.0.1:" + port && *request.host != "localhost:" + port))
        return FrontRefusal::host;
    // A request without an origin passes here unless it is an upgrade.
    if (request.origin ? !isOwnOrigin(*request.origin) : request.upgrade) return FrontRefusal::origin;
    std::optional<FrontTarget> target = parseFrontTarget(request.target);
    if (!target) return FrontRefusal::target;
    auto token = target->query.find("token");
    if (token == target->query.end() || !sameSecret(token->second, token_)) return FrontRefusal::token;
    return FrontRefusal::none;
}

bool sameSecret(std::string_view given, std::string_view secret) {
    // A difference in length sets a bit that the ORs below cannot clear. The loop runs over the
    // secret's length, taking 0 for characters the given text lacks.
    unsigned char difference = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0;
}

}  // namespace vexo::host
