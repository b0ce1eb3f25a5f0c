#pragma once

// Certificates a test makes for its own TLS servers: an authority, and server certificates it
// signs for given names (DNS names, or IP addresses such as "127.0.0.1"). PEM text, written to
// files where a client or server needs a path. Made fresh each time; nothing is trusted beyond the
// test that trusts the authority.

#include <filesystem>
#include <string>
#include <vector>

namespace vexo::testing {

struct PemPair {
    std::string certificate;
    std::string privateKey;
};

class TestAuthority {
public:
    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The authority's own certificate.
    const std::string& certificate() const { return certificate_; }
    // A server certificate for these names, signed by this authority.
    PemPair issue(const std::vector<std::string>& names) const;
    // Writes the authority's certificate to `path` and returns the path.
    std::filesystem::path writeCertificate(const std::filesystem::path& path) const;

private:
    struct Keys;
    Keys* keys_;
    std::string certificate_;
};

}  // namespace vexo::testing
