#pragma once

// The fold states of the transcripts read lately: each read feeds a transcript's fold only the
// complete lines appended since the last read of the same file, starting afresh when the file
// shrank or was replaced. At most six transcripts keep their state; the least recently read one
// is dropped, and folded from its first byte when it is read again. Used on one thread at a time.

#include "Transcript.h"

#include "Transcripts/LineFeed.h"

#include "Base/JsonParser.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexo::dossier {

class TranscriptFolds {
public:
    static constexpr std::size_t kept = 6;

    // `pasted` is the folder every fold saves the transcripts' pictures into.
    explicit TranscriptFolds(std::filesystem::path pasted, transcripts::ReaderLimits limits = {});
    ~TranscriptFolds();
    TranscriptFolds(const TranscriptFolds&) = delete;
    TranscriptFolds& operator=(const TranscriptFolds&) = delete;

    // Folds what the file gained and gives its summary; nothing (and its state dropped) when the
    // file cannot be opened.
    std::optional<Transcript> fold(const std::filesystem::path& file);

    // How far the file's kept state has read it; nothing when no state is kept.
    std::optional<std::uint64_t> offset(const std::filesystem::path& file) const;

private:
    struct State;

    void drop(const std::string& key);

    std::filesystem::path pasted_;
    transcripts::ReaderLimits limits_;
    std::unordered_map<std::string, std::unique_ptr<State>> folds_;
    std::vector<std::string> recent_;  // least recently read first
    base::JsonParser json_;
};

}  // namespace vexo::dossier
