// Transcript paths, last writes and scheduled wake-ups, as the reaper reads them.

#include "Terminals/ReaperTranscript.h"

#include "Wire/ShellEnvironment.h"

#include "Base/FileParts.h"
#include "Base/TranscriptFolder.h"
#include "Base/UserFolders.h"
#include "Base/Utf8Repair.h"

#include <sys/stat.h>

#include <vector>

namespace vexo::engine {

namespace {

constexpr std::streamoff tailSize = 524288;

std::optional<base::Date> modified(const std::filesystem::path& path) {
    // `lstat` does not follow links, so a symbolic link counts with its own date and not its
    // target's.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return base::Date(std::chrono::duration_cast<base::Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Keeps the later of the two dates; a missing candidate changes nothing, and a missing answer
// gives way to any date.
void later(std::optional<base::Date>& answer, std::optional<base::Date> candidate) {
    if (candidate && (!answer || *candidate > *answer)) answer = candidate;
}

}  // namespace

std::optional<std::filesystem::path> transcriptPath(std::string_view id, std::string_view cwd) {
    std::optional<std::string> config = wire::ShellEnvironment::value("CLAUDE_CONFIG_DIR");
    if (!config) {
        try {
            config = base::homeFolder().string() + "/.claude";
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return base::transcriptPath(id, cwd, *config);
}

std::optional<base::Date> lastWrite(const std::filesystem::path& transcript) {
    std::optional<base::Date> answer = modified(transcript);
    const std::string text = transcript.string();
    // Six is the length of ".jsonl": "/p/ab.jsonl" has the companion folder "/p/ab". A shorter
    // path has no such folder, and the file's own date stands.
    if (text.size() < 6) return answer;
    const std::filesystem::path companion = text.substr(0, text.size() - 6);
    std::error_code error;
    // Errors go to `error` instead of being thrown. A missing companion folder leaves the loop
    // unentered, and an error during the walk ends it with the latest date found so far.
    std::filesystem::recursive_directory_iterator walk(
        companion, std::filesystem::directory_options::skip_permission_denied, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        later(answer, modified(walk->path()));
    }
    return answer;
}

bool loops(const std::filesystem::path& transcript) {
    std::optional<base::FileTail> read = base::readFileTail(transcript, static_cast<std::size_t>(tailSize));
    if (!read) return false;
    // The tail starts at a byte offset that may fall inside a multi-byte character, hence the
    // repair before searching.
    const std::string tail = base::repairUtf8(read->bytes);

    constexpr std::string_view wakeUp = R"("name":"ScheduleWakeup","input":{)";
    // Only the last wake-up call in the tail counts. Its input is taken up to the first "}", or to
    // the end of the tail when there is none.
    if (const std::size_t at = tail.rfind(wakeUp); at != std::string::npos) {
        const std::size_t start = at + wakeUp.size();
        const std::size_t close = tail.find('}', start);
        const std::string_view input = std::string_view(tail).substr(start, close == std::string::npos ? std::string::npos : close - start);
        // A last call that holds "stop":true does not settle the answer; the cron rules below are
        // still looked at.
        if (input.find(R"("stop":true)") == std::string_view::npos) return true;
    }
    const std::size_t created = tail.rfind(R"("name":"CronCreate")");
    const std::size_t deleted = tail.rfind(R"("name":"CronDelete")");
    // Positions stand for order: a creation at 900 with the last deletion at 400 counts as
    // pending, the reverse does not.
    return created != std::string::npos && (deleted == std::string::npos || deleted < created);
}

}  // namespace vexo::engine
