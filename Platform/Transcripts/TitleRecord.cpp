// Writing the title record at the end of a Claude Code transcript.

#include "Transcripts/TitleRecord.h"

#include "Base/FileIO.h"
#include "Base/JsonWriter.h"

namespace vexo::transcripts {

std::string titleRecord(std::string_view title, std::string_view thread) {
    std::string line = R"({"type":"custom-title","customTitle":)";
    base::appendJsonString(line, title, base::JsonSlash::plain);
    line += R"(,"sessionId":)";
    base::appendJsonString(line, thread, base::JsonSlash::plain);
    line += "}\n";
    return line;
}

void appendTitleRecord(const std::filesystem::path& transcript, std::string_view title, std::string_view thread) {
    base::appendToFile(transcript, titleRecord(title, thread), {.onNewLine = true});
}

}  // namespace vexo::transcripts
