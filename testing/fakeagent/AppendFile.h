#pragma once

// Appending to a file a fake agent keeps (a record, a rollout, an event log): one write with
// O_APPEND, the file made (mode 0600) when it is missing, as the agents' own logs are.

#include <filesystem>
#include <string_view>

namespace vexo::fakeagent {

// Throws base::FileError.
void appendToAgentFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace vexo::fakeagent
