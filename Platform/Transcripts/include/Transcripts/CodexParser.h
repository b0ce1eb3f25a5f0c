#pragma once

// The parser of Codex CLI rollouts: prompts (with their pictures), replies, reasoning summaries,
// tool calls with one-line summaries and their results, interruptions, the model and the working
// folder. Stateless: every record is read on its own. Used on one thread at a time.

#include "Transcripts/TranscriptParser.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo::transcripts {

class CodexParser final : public TranscriptParser {
public:
    void feed(const base::Json& record, Log& log) override;
    std::unique_ptr<TranscriptParser> clone() const override;

    // The one-line summary of a call of `name`, from its arguments object and the raw text of its
    // arguments or input.
    static std::string summary(std::string_view name, const base::Json& arguments, const std::optional<std::string>& raw,
                               const std::optional<std::string>& cwd);
};

}  // namespace vexo::transcripts
