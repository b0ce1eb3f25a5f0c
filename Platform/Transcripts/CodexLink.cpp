// Reading and writing the Codex link files.

#include "Transcripts/CodexLink.h"

#include "Base/FileIO.h"
#include "Base/TranscriptFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <system_error>

namespace vexo::transcripts::CodexLinks {
namespace {

// Seconds and nanoseconds are added before the cast, so the fraction is kept as far as Date's
// resolution goes.
base::Date fromTimestamp(const struct statx_timestamp& stamp) {
    return base::Date(std::chrono::duration_cast<base::Date::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                      std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Not every file system records a birth time; the mask tells what was filled in, and the change
// time stands in for it. A file that cannot be examined gets the earliest date.
base::Date linkCreated(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &info) != 0) return base::Date::min();
    if (info.stx_mask & STATX_BTIME) return fromTimestamp(info.stx_btime);
    if (info.stx_mask & STATX_CTIME) return fromTimestamp(info.stx_ctime);
    return base::Date::min();
}

}  // namespace

// read, write and remove ask this before they join the name to the folder. The leading dot rules
// out hidden files as well as "." and "..".
bool isLinkName(std::string_view name) { return base::isPlainThreadID(name) && !name.starts_with('.'); }

std::optional<CodexLink> read(const std::filesystem::path& folder, std::string_view name) {
    if (!isLinkName(name)) return std::nullopt;
    std::filesystem::path path = folder / name;
    std::string text;
    try {
        text = base::readTextFile(path);
    } catch (const std::exception&) {
        return std::nullopt;  // an unreadable link counts as none
    }
    CodexLink link;
    // The first line is the thread, the second the folder. In "abc\n/home/x\n" the line breaks are
    // at 3 and 11, so the folder is the 7 characters from 4. An empty first line leaves the thread
    // unset.
    std::size_t firstEnd = text.find('\n');
    std::string first = text.substr(0, firstEnd);
    if (!first.empty()) link.thread = std::move(first);
    if (firstEnd != std::string::npos) {
        std::size_t secondEnd = text.find('\n', firstEnd + 1);
        link.folder = text.substr(firstEnd + 1, secondEnd == std::string::npos ? std::string::npos : secondEnd - firstEnd - 1);
    }
    link.created = linkCreated(path);
    return link;
}

// A folder that is missing or cannot be listed gives an empty map, and an error midway ends the
// listing with the links found so far.
std::map<std::string, CodexLink> all(const std::filesystem::path& folder) {
    std::map<std::string, CodexLink> links;
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    for (std::filesystem::directory_iterator end; !error && listing != end; listing.increment(error)) {
        std::string name = listing->path().filename().string();
        if (std::optional<CodexLink> link = read(folder, name)) links.emplace(std::move(name), std::move(*link));
    }
    return links;
}

bool write(const std::filesystem::path& folder, std::string_view name, const std::optional<std::string>& thread,
           std::string_view linkFolder) {
    if (!isLinkName(name)) return false;
    std::error_code error;
    // The error is not looked at: without the folder the write below fails and gives the answer.
    std::filesystem::create_directories(folder, error);
    try {
        // Both line breaks are written even without a thread, so the folder stays on the second
        // line, where read looks for it.
        base::writeFileAtomically(folder / name, thread.value_or("") + '\n' + std::string(linkFolder) + '\n');
        return true;
    } catch (const base::FileError&) {
        return false;
    }
}

bool remove(const std::filesystem::path& folder, std::string_view name) {
    if (!isLinkName(name)) return false;
    std::error_code error;
    // True only when something was removed; a link that was not there gives false, as an error
    // does.
    return std::filesystem::remove(folder / name, error);
}

}  // namespace vexo::transcripts::CodexLinks
