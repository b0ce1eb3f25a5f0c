#pragma once

// The record that names a Claude Code thread: one compact JSON line {"type":"custom-title",
// "customTitle":<title>,"sessionId":<thread id>} followed by a line feed, appended at the end of the
// thread's transcript, where the agent and every reader take it as the thread's title. The one
// writer of it for every plug-in. Any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace vexo::transcripts {

// The record's line, line feed included; the title as given (callers trim it).
std::string titleRecord(std::string_view title, std::string_view thread);

// Appends the record at the transcript's end, after whatever the agent has written by then and
// never over it; whole or not at all, so the agent's next line is never glued onto part of it, and
// on a line of its own when the transcript ends in a line cut short (a writer killed mid-line), so
// that line is never continued. The file is never created. Throws base::FileError (ENOENT when
// there is no transcript).
void appendTitleRecord(const std::filesystem::path& transcript, std::string_view title, std::string_view thread);

}  // namespace vexo::transcripts
