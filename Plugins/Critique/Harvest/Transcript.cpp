// Finding a Claude Code thread's transcript and the question or plan it waits on.

#include "Harvest/Transcript.h"

#include "Base/FileParts.h"
#include "Base/JsonParser.h"
#include "Base/TranscriptFolder.h"

#include <algorithm>
#include <set>

namespace vexo::critique {

namespace {

// Locates a thread's transcript and extracts the newest question or plan call that has no result
// yet. `pending` gets the path from `url`, reads the file's tail, drops a partial first line and
// hands the rest to `pendingIn`. That one collects calls and answered ids in a single pass over
// the JSON lines and matches them only afterwards. Nothing is kept between calls, and a missing
// file, an unreadable tail or a call without usable input all end as an empty result.
struct TranscriptCall {
    std::string id;
    std::string name;
    base::Json input;
};

// A value that is not a string reads like an absent key, so callers handle one case for both.
std::optional<std::string> transcriptText(const base::Json& object, std::string_view key) {
    const base::Json* member = object.find(key);
    if (!member || !member->asString()) return std::nullopt;
    return *member->asString();
}

// The overload with an error code makes a failed lookup count as absent instead of throwing.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

std::optional<std::filesystem::path> Transcript::url(const std::string& thread,
                                                     const std::optional<std::string>& folder) {
    // The id becomes a file name below, so anything but a plain one is refused before a path is
    // built.
    if (!base::isPlainThreadID(thread)) return std::nullopt;
    std::filesystem::path home = base::claudeHome();
    if (folder) {
        std::vector<std::string> candidates{*folder};
        std::error_code error;
        // This fails when the folder no longer exists; then only the spelling as given is tried.
        std::filesystem::path resolved = std::filesystem::canonical(*folder, error);
        if (!error) candidates.push_back(resolved.string());
        for (const std::string& candidate : candidates)
            if (auto path = base::transcriptPath(thread, candidate, home); path && fileExists(*path)) return path;
    }
    std::error_code error;
    // Reached without a folder and also when neither spelling led to a file. If the projects
    // folder cannot be opened the iterator starts at its end, and the loop does not run.
    for (const auto& entry : std::filesystem::directory_iterator(home / "projects", error)) {
        std::filesystem::path path = entry.path() / (thread + ".jsonl");
        if (fileExists(path)) return path;
    }
    return std::nullopt;
}

std::optional<Transcript::Pending> Transcript::pending(const std::string& thread,
                                                       const std::optional<std::string>& folder) {
    std::optional<std::filesystem::path> path = url(thread, folder);
    if (!path) return std::nullopt;
    std::optional<base::FileTail> tail = base::readFileTail(*path, static_cast<std::size_t>(window));
    if (!tail) return std::nullopt;
    // A window that starts inside a line (or a character) begins after its first line feed.
    std::string_view lines(tail->bytes);
    if (tail->start > 0) {
        std::size_t feed = lines.find('\n');
        // Without a line feed the whole window lies inside one line, which leaves nothing to
        // parse.
        lines = feed == std::string_view::npos ? std::string_view() : lines.substr(feed + 1);
    }
    return pendingIn(lines);
}

std::optional<Transcript::Pending> Transcript::pendingIn(std::string_view text) {
    std::vector<TranscriptCall> calls;
    std::set<std::string> answered;
    base::JsonParser parser;
    while (!text.empty()) {
        std::size_t feed = text.find('\n');
        // With no line feed left, `feed` is npos and the substring takes the rest, so a last line
        // without a terminator is still read.
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        // Both block types looked for below contain "tool_", so other lines are skipped before the
        // costly JSON parse.
        if (line.empty() || line.find("tool_") == std::string_view::npos) continue;
        base::Json record;
        try {
            record = parser.parse(line);
        } catch (const std::exception&) {
            continue;  // a cut or broken line costs only itself
        }
        const base::Json* message = record.find("message");
        const base::Json* content = message ? message->find("content") : nullptr;
        if (!content || !content->asArray()) continue;
        for (const base::Json& block : *content->asArray()) {
            if (!block.asObject()) continue;
            std::optional<std::string> type = transcriptText(block, "type");
            if (type == "tool_use") {
                std::optional<std::string> id = transcriptText(block, "id");
                std::optional<std::string> name = transcriptText(block, "name");
                // An absent name differs from both literals and is skipped too. The id is required
                // because it is the only link to a result.
                if (!id || (name != "AskUserQuestion" && name != "ExitPlanMode")) continue;
                const base::Json* input = block.find("input");
                // Input of another type is replaced by an empty object, so the lookups after the
                // loop simply find no plan or questions.
                calls.push_back({*id, *name, input && input->asObject() ? *input : base::Json::object()});
            } else if (type == "tool_result") {
                // Results of other tools land here as well; they do no harm, since the set is only
                // asked about the collected calls.
                if (auto id = transcriptText(block, "tool_use_id")) answered.insert(*id);
            }
        }
    }
    // Searching from the back gives the newest open call: with calls A, B and C and a result for
    // C, it is B. This has to wait for the end of the pass, because a result follows its call.
    auto call = std::find_if(calls.rbegin(), calls.rend(),
                             [&](const TranscriptCall& candidate) { return !answered.contains(candidate.id); });
    if (call == calls.rend()) return std::nullopt;
    if (call->name == "ExitPlanMode") {
        std::optional<std::string> plan = transcriptText(call->input, "plan");
        // The search does not go on to an older call when the newest open one is unusable.
        if (!plan) return std::nullopt;
        return Pending{Plan{*plan}};
    }
    std::vector<Question> questions;
    const base::Json* list = call->input.find("questions");
    if (list && list->asArray())
        for (const base::Json& element : *list->asArray()) {
            std::optional<std::string> question = transcriptText(element, "question");
            // Only the question text is required here; a missing header or an empty option list is
            // kept as such.
            if (!question) continue;
            Question made{*question, transcriptText(element, "header"), {}};
            const base::Json* options = element.find("options");
            if (options && options->asArray())
                for (const base::Json& option : *options->asArray())
                    if (auto label = transcriptText(option, "label"))
                        made.options.push_back(
                            {*label, transcriptText(option, "description"), transcriptText(option, "preview")});
            questions.push_back(std::move(made));
        }
    if (questions.empty()) return std::nullopt;
    return Pending{std::move(questions)};
}

}  // namespace vexo::critique
