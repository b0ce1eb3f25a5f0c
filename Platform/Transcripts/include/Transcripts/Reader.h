#pragma once

// Reads a growing transcript file incrementally: each pass (`fold`) reads from where the last one
// ended, feeds every complete line that is a JSON object to the agent's parser and returns the
// log's content when the pass changed it. A line still being written waits for its line feed. A file
// that shrank, or another file now at the path (another inode), is read again from its start with a
// fresh parser and an empty log; a renamed file (the same inode) is read on.
//
// Reads are bounded: 8 MiB at a time, more only while one line is longer, and at most 64 MiB of one
// line; a longer line is skipped, its bytes consumed. A reader is used on one thread at a
// time (a serial queue); the content it returns shares its entries and may go to any thread.

#include "Transcripts/Log.h"

#include "Base/JsonParser.h"

#include <sys/types.h>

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

struct ReaderLimits {
    std::size_t chunk = 8 << 20;         // bytes read at a time
    std::size_t longestLine = 64 << 20;  // bytes of one line held at most
};

class Reader {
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
    std::uint64_t offset() const { return offset_; }
    const Log& log() const { return log_; }

private:
    void startOver();
    // Feeds the complete lines of `bytes`, read at `offset_`; advances `offset_` past each. Gives
    // whether a line feed was found.
    bool feedLines(std::string_view bytes, std::size_t slack, const std::atomic<bool>* stop);
    // A buffer of at least `bytes` bytes followed by the JSON parser's padding.
    char* buffer(std::size_t bytes);

    std::string agent_;
    Limits limits_;
    std::unique_ptr<TranscriptParser> fresh_;
    std::unique_ptr<TranscriptParser> parser_;
    Log log_;
    std::uint64_t offset_ = 0;
    std::optional<std::pair<dev_t, ino_t>> file_;  // the file the offset belongs to
    bool skipping_ = false;  // inside a line longer than longestLine, looking for its end
    bool restarted_ = false;  // started over since the last content given
    std::uint64_t given_ = 0;  // the log's change count when its content was last given
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferCapacity_ = 0;
    base::JsonParser json_;
};

}  // namespace vexo::transcripts
