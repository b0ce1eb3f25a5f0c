// Writing the title record at the end of a Claude Code transcript.

#include "Transcripts/TitleRecord.h"

#include "Base/JsonWriter.h"
#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vexo::transcripts {

std::string titleRecord(std::string_view title, std::string_view thread) {
    std::string line = R"({"type":"custom-title","customTitle":)";
    base::appendJsonString(line, title, base::JsonSlash::plain);
    line += R"(,"sessionId":)";
    base::appendJsonString(line, thread, base::JsonSlash::plain);
    line += "}\n";
    return line;
}

bool appendTitleRecord(const std::filesystem::path& transcript, std::string_view title, std::string_view thread) {
    base::UniqueFd fd(::open(transcript.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd) return false;
    std::string line = titleRecord(title, thread);
    // O_APPEND puts the whole line after whatever the agent has written by then, in one write.
    ssize_t written;
    do written = ::write(fd.get(), line.data(), line.size());
    while (written < 0 && errno == EINTR);
    return true;
}

}  // namespace vexo::transcripts
