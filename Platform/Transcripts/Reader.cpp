// The incremental reader of a transcript: complete lines from the line feed, parsed and fed to the
// agent's parser, a fresh parser and log for a shrunk or replaced file.

#include "Transcripts/Reader.h"

#include "Transcripts/ClaudeParser.h"
#include "Transcripts/CodexParser.h"

#include "Base/JsonError.h"

namespace vexo::transcripts {

namespace {

std::unique_ptr<TranscriptParser> parserFor(const std::string& agent) {
    if (agent == "codex") return std::make_unique<CodexParser>();
    return std::make_unique<ClaudeParser>();
}

}  // namespace

Reader::Reader(std::string agent, Limits limits)
    : agent_(std::move(agent)), fresh_(parserFor(agent_)), parser_(fresh_->clone()), feed_(limits) {}

Reader::~Reader() = default;

void Reader::startOver() {
    parser_ = fresh_->clone();
    log_ = Log();
    restarted_ = true;
}

void Reader::line(std::string_view bytes, std::size_t slack) {
    try {
        base::Json record = json_.parse(bytes, slack);
        if (record.asObject()) parser_->feed(record, log_);
    } catch (const base::JsonError&) {
        // Not JSON: skipped for good, as the offset moves past it.
    }
}

std::optional<LogContent> Reader::fold(const std::filesystem::path& file, const std::atomic<bool>* stop) {
    if (!feed_.read(file, *this, stop)) return std::nullopt;
    if (!restarted_ && log_.changes() == given_) return std::nullopt;
    restarted_ = false;
    given_ = log_.changes();
    return log_.content();
}

}  // namespace vexo::transcripts
