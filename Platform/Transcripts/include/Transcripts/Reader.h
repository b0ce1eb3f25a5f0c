#pragma once

// Reads a growing transcript file incrementally: each pass (`fold`) feeds every complete line the
// file gained (Transcripts/LineFeed.h) that is a JSON object to the agent's parser and returns the
// log's content when the pass changed it. A file that shrank or was replaced is read again from
// its start with a fresh parser and an empty log. A reader is used on one thread at a time (a
// serial queue); the content it returns shares its entries and may go to any thread.

#include "Transcripts/LineFeed.h"
#include "Transcripts/Log.h"

#include "Base/JsonParser.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vexo::transcripts {

class TranscriptParser;

class Reader : private LineFeed::Sink {
public:
    using Limits = ReaderLimits;

    // A Codex parser for "codex", a Claude Code parser for any other agent.
    explicit Reader(std::string agent, Limits limits = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const std::string& agent() const { return agent_; }

    // Reads what the file gained since the last pass. Gives the log's content when this pass (or a
    // start over) changed it; nothing when it brought nothing new or the file cannot be opened.
    // `stop`, when given, ends the pass between lines once it is set.
    std::optional<LogContent> fold(const std::filesystem::path& file, const std::atomic<bool>* stop = nullptr);

    // How far the file has been consumed, in bytes.
    std::uint64_t offset() const { return feed_.offset(); }
    const Log& log() const { return log_; }

private:
    void startOver() override;
    void line(std::string_view bytes, std::size_t slack) override;

    std::string agent_;
    std::unique_ptr<TranscriptParser> fresh_;
    std::unique_ptr<TranscriptParser> parser_;
    Log log_;
    LineFeed feed_;
    bool restarted_ = false;  // started over since the last content given
    std::uint64_t given_ = 0;  // the log's change count when its content was last given
    base::JsonParser json_;
};

}  // namespace vexo::transcripts
