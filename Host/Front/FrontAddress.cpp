// The web front's port and token in the data folder.

#include "Front/FrontAddress.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <algorithm>

namespace vexo::host {

namespace {

// Reads and writes the small JSON file that holds the front's port and token, and builds the
// address from the two. They are checked apart when read, so a bad token does not cost the port,
// and a file that cannot be read or written is reported in the result rather than thrown.
bool isToken(const std::string& text) {
    return text.size() == 64 && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

FrontAddress readFrontAddress(const std::filesystem::path& file) {
    FrontAddress kept;
    try {
        const base::Json stored = base::parseJson(base::readTextFile(file));
        if (const base::Json* port = stored.find("port")) {
            const std::optional<std::int64_t> number = port->asInt64();
            // Checked before narrowing: 65536 would otherwise become 0 as a 16-bit number.
            if (number && *number > 0 && *number <= 65535) kept.port = static_cast<std::uint16_t>(*number);
        }
        if (std::optional<std::string> token = stored.stringAt("token"); token && isToken(*token)) kept.token = *token;
    } catch (const std::exception&) {
        // None kept, or none readable: a new address is made.
    }
    return kept;
}

std::string workbenchAddress(std::uint16_t port, const std::string& token) {
    // The token goes in unescaped, which suits hexadecimal digits.
    return "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
}

bool keepFrontAddress(const std::filesystem::path& file, std::uint16_t port, const std::string& token) {
    const std::optional<std::string> text = base::writeJson(base::Json::object({{"port", port}, {"token", token}}));
    if (!text) return false;
    try {
        // Inside the try, so a folder that cannot be made also gives false.
        std::filesystem::create_directories(file.parent_path());
        base::writeFileAtomically(file, *text + "\n", {.mode = 0600});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vexo::host
