#pragma once

// The web front's address kept across runs, so a page left open finds the workbench again after a
// restart: the port it listened on (taken again while it is free) and the token, in one file of the
// data folder that only the user may read (0600). A missing or unreadable file, or a token that is
// not 64 hexadecimal digits, counts as none. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vexo::host {

struct FrontAddress {
    std::optional<std::uint16_t> port;
    std::optional<std::string> token;
};

FrontAddress readFrontAddress(const std::filesystem::path& file);
// The address given to the person: the loopback host, the port and the token.
std::string workbenchAddress(std::uint16_t port, const std::string& token);
// Written atomically with mode 0600; false when it could not be written.
bool keepFrontAddress(const std::filesystem::path& file, std::uint16_t port, const std::string& token);

}  // namespace vexo::host
