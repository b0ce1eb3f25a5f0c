// Folding transcripts incrementally, keeping the fold states of the six read last.

#include "TranscriptFolds.h"

#include "TranscriptFold.h"

#include <algorithm>

namespace vexo::dossier {

// Keeps one State per file path, pairing a line reader that remembers its offset with the fold it
// feeds. fold() passes the State to the reader as its sink, and lines come back through line()
// into the fold. The States borrow one shared parser, which must be set before a read.
struct TranscriptFolds::State final : transcripts::LineFeed::Sink {
    State(const std::filesystem::path& pasted, transcripts::ReaderLimits limits)
        : feed(limits), fold(pasted) {}

    // The pictures folder is all that carries over from the old fold.
    void startOver() override { fold = TranscriptFold(fold.pasted()); }
    void line(std::string_view bytes, std::size_t slack) override { fold.feed(bytes, *json, slack); }

    transcripts::LineFeed feed;
    TranscriptFold fold;
    base::JsonParser* json = nullptr;  // the reader's parser, for the pass under way
};

TranscriptFolds::TranscriptFolds(std::filesystem::path pasted, transcripts::ReaderLimits limits)
    : pasted_(std::move(pasted)), limits_(limits) {}

TranscriptFolds::~TranscriptFolds() = default;

void TranscriptFolds::drop(const std::string& key) {
    folds_.erase(key);
    std::erase(recent_, key);
}

std::optional<Transcript> TranscriptFolds::fold(const std::filesystem::path& file) {
    const std::string key = file.string();
    std::unique_ptr<State>& state = folds_[key];
    if (!state) state = std::make_unique<State>(pasted_, limits_);
    state->json = &json_;
    if (!state->feed.read(file, *state)) {
        drop(key);
        return std::nullopt;
    }
    Transcript summary = state->fold.transcript();
    // The key moves to the back before the trimming, so the file just read survives: a seventh
    // file drops the one at the front.
    std::erase(recent_, key);
    recent_.push_back(key);
    while (recent_.size() > kept) drop(recent_.front());
    return summary;
}

std::optional<std::uint64_t> TranscriptFolds::offset(const std::filesystem::path& file) const {
    const auto state = folds_.find(file.string());
    if (state == folds_.end()) return std::nullopt;
    return state->second->feed.offset();
}

}  // namespace vexo::dossier
