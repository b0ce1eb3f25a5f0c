#pragma once

// Bytes kept inside the host's JSON files (stored values, tab states, view-state parts) so that
// they read back exactly: bytes that are JSON in compact form are kept as that JSON value, so the
// files stay readable, and any other bytes as base64 text. Pure functions, any thread.
//
//     {"json": {"sort":"name"}}     {"base64": "AAEC"}

#include "Base/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

base::Json storedBytes(const std::vector<std::uint8_t>& bytes);
// The same, and its compact text (what base::writeJson gives for it) in `text`: for bytes kept as
// JSON that is the bytes themselves inside, so a large value is not written out again.
base::Json storedBytes(const std::vector<std::uint8_t>& bytes, std::string& text);
// The bytes of a value written by storedBytes; nothing for any other value.
std::optional<std::vector<std::uint8_t>> bytesFromStored(const base::Json& stored);

}  // namespace vexo::host
