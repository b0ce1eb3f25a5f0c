#pragma once

// Appending one session's conversation to its transcript: a "user" record for each prompt and an
// "assistant" record for each answer, compact JSON lines chained by "parentUuid", as the agent
// writes them.

#include "Base/Json.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vexo::fakeagent {

struct TranscriptContext {
    std::string sessionId;
    std::string cwd;
    std::string model;
};

class TranscriptWriter {
public:
    // A transcript that already has records continues their chain.
    TranscriptWriter(std::filesystem::path file, TranscriptContext context);

    // Each returns the new record's uuid. The file and its folder are made on the first record.
    std::string appendUser(const std::string& text);
    std::string appendAssistant(const std::string& text);
    // An assistant record calling a tool, and the user record with the tool's result.
    std::string appendToolUse(const std::string& callId, const std::string& name, const base::Json& input);
    std::string appendToolResult(const std::string& callId, const std::string& text, bool isError);
    // A record of the type with the message as given.
    std::string appendMessage(const std::string& type, base::Json message);

private:
    void append(const std::string& line);

    std::filesystem::path file_;
    TranscriptContext context_;
    std::optional<std::string> last_;
};

// The "uuid" of the file's last record that has one; nothing for a missing or empty file.
std::optional<std::string> lastRecordUuid(const std::filesystem::path& file);

}  // namespace vexo::fakeagent
