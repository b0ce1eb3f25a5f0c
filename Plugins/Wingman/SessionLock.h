#pragma once

// Which live process holds a Copilot CLI session: the CLI keeps an "inuse.<pid>.lock" entry in the
// session's folder while it runs. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vexo::wingman {

// The process of the first lock, in listing order, whose process is alive (another user's process
// counts); none when the folder cannot be listed or no lock is live. A pid of 0 or below never
// names a live process: signalling it would reach a whole process group.
std::optional<std::int32_t> holder(const std::filesystem::path& sessionFolder);

}  // namespace vexo::wingman
