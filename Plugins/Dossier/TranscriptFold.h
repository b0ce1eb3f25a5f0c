#pragma once

// Folds a transcript, one complete line at a time, into its `Transcript` summary: files changed,
// pictures, links, tasks, prompts, tool calls, tokens (once per assistant message id), cost, and
// the agent's model, version, branch, folder and permission mode. Pictures carried inside the
// transcript are saved into the fold's pictures folder. A fold is a plain value used by one
// thread at a time; it never reads the file itself and sees each line once.

#include "Line.h"
#include "Transcript.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vexo::base {
class JsonParser;
}

namespace vexo::dossier {

class TranscriptFold {
public:
    explicit TranscriptFold(std::filesystem::path pasted);

    // Folds in one line (without its line feed). `slack` is how many readable bytes follow it in
    // memory (see Base/JsonParser.h). A line that is not a JSON object changes nothing.
    void feed(std::string_view bytes, base::JsonParser& parser, std::size_t slack = 0);
    // Folds in a decoded line.
    void feed(Line line);

    // The summary as of now; taking it changes nothing.
    Transcript transcript() const;
    const std::filesystem::path& pasted() const { return pasted_; }

    // A timestamp with or without fractional seconds; nothing when it does not parse.
    static std::optional<Date> date(std::string_view text);
    // A user record the person typed: not meta, side-chain or compaction summary, and its text
    // (the content string, or the first text block) trimmed is non-empty and does not begin "<".
    static bool isPrompt(const Line& line);
    // Whether a link found in text is worth listing (not a schema, example or vendor page).
    static bool interesting(std::string_view url);

private:
    void user(Line& line);
    void assistant(Line& line);
    void addLink(std::string_view url, std::optional<std::string> label, std::optional<Transcript::Link::Kind> kind);
    void addImage(const std::string& path);
    std::optional<std::filesystem::path> savePasted(const Line::ImageSource& source, const std::string& name);
    void scanLinks(std::string_view text);

    Transcript t_;
    std::unordered_map<std::string, std::int64_t> tools_;
    std::unordered_map<std::string, Transcript::File> files_;
    std::vector<std::string> images_;  // oldest sighting first
    std::unordered_map<std::string, Transcript::Link> links_;
    std::vector<std::string> linkOrder_;
    std::unordered_set<std::string> seenMessages_;
    std::unordered_map<std::string, Transcript::Task> tasks_;
    std::vector<std::string> taskOrder_;
    std::unordered_map<std::string, std::string> pendingTaskSubjects_;
    std::optional<std::string> updatedStamp_;
    std::filesystem::path pasted_;
};

}  // namespace vexo::dossier
