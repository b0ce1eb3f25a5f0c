#pragma once

// The index of Claude Code transcripts: it lists the transcripts under the agent's "projects"
// folder, summarises each one (title, working folder, a prompt of the user) and turns them into
// ordered thread records, reusing a cached summary while a file's size and modification date are
// unchanged, and keeping what a grown file's earlier summary found (its title, its last prompt)
// until the file shows a newer one. The summary reader reads the lines that begin in the last
// 256 KiB and, when needed, the first 64 KiB of a file, and decodes only the lines whose bytes say
// they can matter. Session registrations (the "sessions" folder) tell which threads a live Claude
// Code process runs.
//
// One scan runs at a time, on a background thread; `entries` and `listings` are guarded by one
// lock, held only to copy, look up or store them. The static members are pure and run anywhere.

#include "ThreadRecord.h"

#include "Kit/Coding.h"

#include "Runtime/Cancellation.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::strands {

class TranscriptIndex {
public:
    // The cached summary of one transcript file.
    struct Entry {
        std::int64_t size = 0;
        Date modified;  // whole microseconds, so it survives its JSON form unchanged
        std::optional<std::string> title;
        std::optional<std::string> folder;
        std::optional<std::string> preview;  // the raw text of a prompt of the user
        // Where the title and the preview came from, so that a read of the grown file keeps them
        // until it finds newer ones: a "custom-title" record (else an "ai-title" one), and a
        // "last-prompt" record (else a typed prompt).
        bool customTitle = false;
        bool lastPrompt = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // One listed transcript.
    struct Listed {
        std::string path;
        std::int64_t size = 0;
        Date modified;
    };
    // Transcript path to summary.
    using Cache = std::map<std::string, Entry>;
    // Thread id to the live process that runs it.
    using LiveSessions = std::map<std::string, ThreadRecord::Live>;

    // Transcripts older than this are left out unless their session is live.
    static constexpr std::chrono::seconds recentWindow{1814400};
    // At most this many threads without a live session are listed.
    static constexpr std::size_t recentLimit = 300;

    explicit TranscriptIndex(Cache cache = {});

    // The entries, copied under the lock.
    Cache snapshot() const;

    // The ordered records of the transcripts under `root`, relisting only the project folders in
    // `only` (every folder when none, or before the first listing). `now` is the scan's time. A
    // cancelled scan stops between two transcripts and gives nothing; the summaries it read stay
    // cached.
    std::vector<ThreadRecord> scan(const std::filesystem::path& root, const LiveSessions& live,
                                   const std::optional<std::set<std::string>>& only, Date now,
                                   const rt::CancellationToken& cancel = {});

    // The live sessions of the registrations folder: registrations whose process still runs (and
    // started no later than the registration was written, so a reused pid does not count).
    static LiveSessions live(const std::filesystem::path& registry);

    // The summary of one transcript; `size` and `modified` are the listed ones, copied unchanged.
    // A last line without its line feed (still being written) counts for nothing yet; a line over
    // 64 KiB (a prompt with a pasted picture) is read condensed, its text kept.
    static Entry read(const std::filesystem::path& path, std::int64_t size, Date modified);
    // The JSON string value that follows `key` in a line, escapes decoded; nothing when the key is
    // missing or the value empty.
    static std::optional<std::string> stringValue(std::string_view key, std::string_view line);
    // Not blank, and not starting with "<" once trimmed.
    static bool isPrompt(std::string_view text);
    // Trimmed, cut before the first line feed, at most 80 characters.
    static std::string firstLine(std::string_view text);
    // The first 300 characters split at line breaks, joined with spaces, at most 200 characters.
    static std::string oneLine(std::string_view text);

    // How many transcripts scans have read (cache misses) so far.
    std::size_t readsForTesting() const { return reads_.load(); }

private:
    mutable std::mutex lock_;
    Cache entries_;
    std::map<std::string, std::vector<Listed>> listings_;
    std::atomic<std::size_t> reads_{0};
};

// A date cut to whole microseconds (rounded), the precision kept by the index.
Date indexDate(Date date);

base::Json toJSON(const TranscriptIndex::Entry& entry);
void fromJSON(const base::Json& json, TranscriptIndex::Entry& out);

}  // namespace vexo::strands
