#pragma once

// The latest messages of a Claude Code transcript for the read_thread tool: what the person
// asked (pictures sent with it shown as "[image]"), what the agent answered, and one line per tool
// call. Reads only the end of the file, in windows of 256 KiB, 1 MiB, 4 MiB and 16 MiB that grow
// until enough messages are found, one line at a time: a line over 64 KiB is condensed as it is
// read (its base64 data left out), so memory does not follow the window's size. No state; any
// thread (the tool calls it on a background thread).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vexo::strands::Recent {

enum class Role { user, assistant, tool };

struct Message {
    Role role = Role::user;
    std::string text;

    friend bool operator==(const Message&, const Message&) = default;
};

// The last `limit` messages of the transcript, oldest first; tool lines only with `tools`.
// Nothing for a file that is missing or unreadable.
std::vector<Message> messages(const std::filesystem::path& path, std::size_t limit, bool tools);

}  // namespace vexo::strands::Recent
