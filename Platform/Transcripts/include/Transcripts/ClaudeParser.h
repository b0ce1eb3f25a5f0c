#pragma once

// The parser of Claude Code transcripts: prompts (unwrapped from pasted-content tags and the
// terminal core's message blocks, slash commands and interruptions as notices), replies, visible
// reasoning, tool calls with one-line summaries and their results, the model, the working folder
// and the title (the person's own title wins over the agent's). The one reading of the record
// format for the whole system. Used on one thread at a time.

#include "Transcripts/TranscriptParser.h"

#include "Base/Dates.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::transcripts {

struct Picture;

class ClaudeParser final : public TranscriptParser {
public:
    void feed(const base::Json& record, Log& log) override;
    std::unique_ptr<TranscriptParser> clone() const override;

    // Whether a "custom-title" record has set the title.
    bool userTitled() const { return userTitled_; }

    // The texts a prompt splits into: the text without pasted-content tags, or the contents of the
    // terminal core's message blocks; nothing for an ordinary text.
    static std::optional<std::vector<std::string>> unwrap(std::string_view text);
    // The one-line summary of a tool call; `input` is the call's input object.
    static std::string summary(std::string_view name, const base::Json& input, const std::optional<std::string>& cwd);

private:
    struct RecordID;
    void user(const base::Json& record, RecordID& id, std::optional<base::Date> at, Log& log);
    void assistant(const base::Json& record, RecordID& id, std::optional<base::Date> at, Log& log);
    void prompt(std::string_view text, std::vector<Picture> images, const std::string& id, std::optional<base::Date> at,
                Log& log, std::size_t depth = 0);
    static std::optional<std::string> tag(std::string_view name, std::string_view text);

    bool userTitled_ = false;
};

}  // namespace vexo::transcripts
