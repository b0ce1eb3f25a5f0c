// The transcript index: listing project folders, reusing cached summaries, and ordering records.

#include "TranscriptIndex.h"

#include "Kit/Sessions.h"

#include "Transcripts/SessionRegistrations.h"

#include "Base/TranscriptFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vexo::strands {

namespace {

// The rounding through indexDate matters because scan compares this date for equality with the
// cached one, which may have been through JSON; with finer digits left in, a reloaded entry would
// never match.
Date modificationDate(const struct stat& info) {
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return indexDate(Date(std::chrono::duration_cast<Date::duration>(since)));
}

// Calls `visit(name)` for each entry of a folder that is not hidden; false when it cannot be read.
template <class Visit>
bool forEachEntry(const std::filesystem::path& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        // The leading dot also covers "." and "..", so no caller walks back into the folder itself
        // or its parent.
        if (entry->d_name[0] == '.') continue;
        visit(::dirfd(dir), std::string_view(entry->d_name));
    }
    ::closedir(dir);
    return true;
}

// The transcripts directly in one project folder: regular files named "*.jsonl" with content.
std::vector<TranscriptIndex::Listed> listTranscripts(const std::filesystem::path& folder) {
    std::vector<TranscriptIndex::Listed> listed;
    forEachEntry(folder, [&](int dirFD, std::string_view name) {
        // ".jsonl" has six characters, so a longer name leaves at least one character for the
        // thread id that scan cuts out of it.
        if (name.size() <= 6 || !name.ends_with(".jsonl")) return;
        struct stat info {};
        // With flags 0 a symbolic link is followed, so the size and date are those of its target.
        // An entry that vanished since it was read from the folder fails here and is skipped.
        if (::fstatat(dirFD, std::string(name).c_str(), &info, 0) != 0) return;
        if (!S_ISREG(info.st_mode) || info.st_size <= 0) return;
        listed.push_back({(folder / name).string(), static_cast<std::int64_t>(info.st_size), modificationDate(info)});
    });
    return listed;
}

// Guards the folder names a caller passes in `only`: each is joined to the root, and a separator
// or ".." would lead the listing out of the root's direct children.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The summary of a grown transcript, given what its earlier summary found: the tail window may
// have moved past the records that gave the earlier title, last prompt or working folder, which
// then stay until newer ones appear. A custom title stays even when the tail shows only a
// generated one, as it would beat it there.
TranscriptIndex::Entry carriedOver(const TranscriptIndex::Entry& earlier, TranscriptIndex::Entry fresh) {
    // An earlier custom title "A" beats a fresh generated "B", and the flag travels with it so
    // that it also beats the next one; a fresh custom title "C" replaces "A".
    if (earlier.title && (!fresh.title || (earlier.customTitle && !fresh.customTitle))) {
        fresh.title = earlier.title;
        fresh.customTitle = earlier.customTitle;
    }
    // The preview and its flag change together: a typed prompt found in the fresh read gives way
    // to the earlier last prompt.
    if (earlier.lastPrompt && !fresh.lastPrompt) {
        fresh.preview = earlier.preview;
        fresh.lastPrompt = true;
    }
    if (!fresh.folder) fresh.folder = earlier.folder;
    return fresh;
}

}  // namespace

Date indexDate(Date date) {
    // Rounds to the nearest microsecond: 1,234,567,800 ns becomes 1,234,568 µs. Applying it again
    // changes nothing, so dates from the disk and from JSON can both pass through it.
    auto micros = std::chrono::round<std::chrono::microseconds>(date.time_since_epoch());
    return Date(std::chrono::duration_cast<Date::duration>(micros));
}

TranscriptIndex::TranscriptIndex(Cache cache) : entries_(std::move(cache)) {}

TranscriptIndex::Cache TranscriptIndex::snapshot() const {
    std::lock_guard lock(lock_);
    return entries_;
}

// Lists the files, summarises them, drops stale cache entries, then sorts and caps the records.
// The lock is not held while files are listed or read, so snapshot can run in between. The
// listings are copied out here and stored back whole, which is why two scans must not overlap: the
// later store would undo the earlier one.
std::vector<ThreadRecord> TranscriptIndex::scan(const std::filesystem::path& root, const LiveSessions& live,
                                                const std::optional<std::set<std::string>>& only, Date now,
                                                const rt::CancellationToken& cancel) {
    std::map<std::string, std::vector<Listed>> listings;
    {
        std::lock_guard lock(lock_);
        listings = listings_;
    }
    if (only && !listings.empty()) {
        // A named folder that is gone or now empty lists as nothing and is erased below, which
        // takes its old transcripts out of the list.
        for (const std::string& name : *only)
            if (isPlainName(name)) listings[name] = listTranscripts(root / name);
    } else {
        std::map<std::string, std::vector<Listed>> fresh;
        forEachEntry(root, [&](int, std::string_view name) {
            fresh.try_emplace(std::string(name), listTranscripts(root / name));
        });
        listings = std::move(fresh);
    }
    // When this leaves no folder at all, the next scan lists everything again even if it is given
    // `only`.
    std::erase_if(listings, [](const auto& item) { return item.second.empty(); });
    {
        std::lock_guard lock(lock_);
        listings_ = listings;
    }

    std::vector<ThreadRecord> records;
    std::set<std::string> seen;
    for (const auto& [folderName, transcripts] : listings) {
        for (const Listed& listed : transcripts) {
            std::string_view fileName = std::string_view(listed.path).substr(listed.path.rfind('/') + 1);
            std::string id(fileName.substr(0, fileName.size() - 6));
            auto liveState = live.find(id);
            bool isLive = liveState != live.end();
            // The window is 1,814,400 seconds, which is 21 days; a transcript exactly that old is
            // already out. Skipping it before it is marked as seen also drops its cached summary
            // at the end of the scan.
            if (!isLive && now - listed.modified >= recentWindow) continue;
            if (cancel.isCancelled()) return {};
            // Marked before the title is checked, so a transcript without a usable title keeps its
            // cached summary and is not read again on every scan.
            seen.insert(listed.path);

            std::optional<Entry> entry;
            std::optional<Entry> earlier;
            {
                std::lock_guard lock(lock_);
                if (auto cached = entries_.find(listed.path); cached != entries_.end()) {
                    // Both size and date must match. Otherwise the old entry is kept aside, as a
                    // grown file may still need its title, prompt or folder.
                    if (cached->second.size == listed.size && cached->second.modified == listed.modified)
                        entry = cached->second;
                    else
                        earlier = cached->second;
                }
            }
            if (!entry) {
                ++reads_;
                entry = read(listed.path, listed.size, listed.modified);
                // A file that shrank was written anew: nothing of it carries over.
                if (earlier && listed.size >= earlier->size) entry = carriedOver(*earlier, std::move(*entry));
                std::lock_guard lock(lock_);
                entries_[listed.path] = *entry;
            }

            std::string title;
            if (entry->title) title = listedThreadTitle(*entry->title);
            else if (entry->preview) title = firstLine(*entry->preview);
            else continue;
            if (title.empty()) continue;
            std::string preview = entry->preview ? oneLine(*entry->preview) : std::string();
            // A short prompt that already serves as the title would otherwise show twice.
            if (preview == title) preview.clear();

            // A modification date in the future is cut to the scan's time, so it cannot hold a
            // thread above those active now.
            records.push_back(ThreadRecord{
                .id = std::move(id),
                .title = std::move(title),
                .folder = entry->folder,
                .transcript = URL::fileURL(listed.path),
                .lastActivity = std::min(now, listed.modified),
                .preview = std::move(preview),
                .live = isLive ? std::optional(liveState->second) : std::nullopt,
                .agent = "claude",
            });
        }
    }
    {
        std::lock_guard lock(lock_);
        // Only a scan that ran to its end gets here. After a cancelled one, `seen` would be
        // incomplete and valid summaries would be thrown away.
        std::erase_if(entries_, [&](const auto& item) { return !seen.contains(item.first); });
    }

    // Newest first; the id settles equal dates, so the order does not depend on which folder was
    // listed first.
    std::stable_sort(records.begin(), records.end(), [](const ThreadRecord& a, const ThreadRecord& b) {
        if (a.lastActivity != b.lastActivity) return a.lastActivity > b.lastActivity;
        return a.id < b.id;
    });
    std::vector<ThreadRecord> kept;
    kept.reserve(std::min(records.size(), recentLimit));
    // Live threads do not count towards the limit, since the short-circuit skips the increment for
    // them. Of 310 records with 5 live, 305 are counted, the 5 oldest of those are dropped, and
    // 305 remain in all.
    std::size_t withoutLive = 0;
    for (ThreadRecord& record : records)
        if (record.live || ++withoutLive <= recentLimit) kept.push_back(std::move(record));
    return kept;
}

base::Json toJSON(const TranscriptIndex::Entry& entry) {
    // The two flags are written only when true; fromJSON reads a missing one as false.
    return JSONObjectWriter()
        .field("size", entry.size)
        .field("modified", entry.modified)
        .optionalField("title", entry.title)
        .optionalField("folder", entry.folder)
        .optionalField("preview", entry.preview)
        .optionalField("customTitle", entry.customTitle ? std::optional(true) : std::nullopt)
        .optionalField("lastPrompt", entry.lastPrompt ? std::optional(true) : std::nullopt)
        .finish();
}

void fromJSON(const base::Json& json, TranscriptIndex::Entry& out) {
    // Decoded into a local and assigned last, so `out` keeps its old value if a field throws.
    TranscriptIndex::Entry entry;
    entry.size = decodeField<std::int64_t>(json, "size");
    entry.modified = indexDate(decodeField<Date>(json, "modified"));
    entry.title = decodeOptionalField<std::string>(json, "title");
    entry.folder = decodeOptionalField<std::string>(json, "folder");
    entry.preview = decodeOptionalField<std::string>(json, "preview");
    entry.customTitle = decodeOptionalField<bool>(json, "customTitle").value_or(false);
    entry.lastPrompt = decodeOptionalField<bool>(json, "lastPrompt").value_or(false);
    out = std::move(entry);
}

TranscriptIndex::LiveSessions TranscriptIndex::live(const std::filesystem::path& registry) {
    LiveSessions sessions;
    for (transcripts::SessionRegistration& registration : transcripts::liveSessionRegistrations(registry)) {
        // Sessions the SDK runs are no threads of the list; ids reach paths only when plain.
        if (registration.entrypoint == "sdk-cli" || !base::isPlainThreadID(registration.sessionId)) continue;
        // When two registrations name the same session, the later one in the list replaces the
        // earlier.
        sessions[registration.sessionId] = ThreadRecord::Live{
            .pid = registration.pid,
            .activity = activityFromRegistry(registration.status),
            .name = std::move(registration.name),
        };
    }
    return sessions;
}

}  // namespace vexo::strands
