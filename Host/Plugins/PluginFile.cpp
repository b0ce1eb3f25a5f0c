// A plug-in's JSON file read, and changed key by key under the folder's lock.

#include "Plugins/PluginFile.h"

#include "Storage/JsonFile.h"
#include "Storage/StoredBytes.h"

#include "Base/JsonWriter.h"
#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

namespace vexo::host {

namespace {

// Holds the folder's lock file for one read-change-write. Where the lock file cannot be made the
// file cannot be written either, and the write reports that.
class PluginFilesLock {
public:
    // Each lock opens the file anew, and flock belongs to that opening, so two threads of one
    // process exclude each other just as two processes do. The constructor blocks until the
    // present holder lets go.
    explicit PluginFilesLock(const std::filesystem::path& folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        int fd;
        // Close-on-exec keeps a program started meanwhile from inheriting the descriptor, which
        // would hold the lock beyond this object's life. A signal can interrupt the open, hence
        // the retry.
        do fd = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        fd_.reset(fd);
        if (fd_)
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }

private:
    base::UniqueFd fd_;  // closing releases the lock
};

}  // namespace

std::optional<PluginFileStamp> PluginFileStamp::of(const std::filesystem::path& file) {
    struct stat info{};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    return PluginFileStamp{info.st_dev, info.st_ino, info.st_size,
                           static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

PluginFileValues readPluginFile(const std::filesystem::path& file, base::Date now, std::vector<std::string>& setAside) {
    PluginFileValues values;
    std::optional<base::Json> content = readJsonFile(
        file, now, [](const base::Json& json) { return json.asObject() != nullptr; },
        [&](const SetAside& aside) { setAside.push_back(aside.describe(file)); });
    // Should a key occur twice, the last value wins.
    if (content)
        for (base::JsonMember& member : *content->asObject())
            values.insert_or_assign(member.key, std::make_shared<const base::Json>(std::move(member.value)));
    return values;
}

PluginFileWritten writePluginFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                                  base::Date now, const PluginChanges& changes, std::optional<PluginFileKept>& kept) {
    using Entry = PluginFileKept::Entry;
    PluginFileWritten written;
    // Taken before the stamp is compared, so that no other writer using this lock can change the
    // file between the check and the write.
    PluginFilesLock lock(folder);
    std::map<std::string, Entry> entries;
    // A kept stamp must exist: a missing file also gives no stamp, and two empty ones would
    // compare equal.
    if (kept && kept->stamp && PluginFileStamp::of(file) == kept->stamp) {
        // Copied rather than moved, because a failed write must leave `kept` whole.
        entries = kept->entries;
    } else {
        // The keys arrive in order, so the end is the right hint for each insertion.
        for (auto& [key, value] : readPluginFile(file, now, written.setAside))
            entries.emplace_hint(entries.end(), key, Entry{std::move(value), nullptr});
    }
    auto storedEntry = [](const std::vector<std::uint8_t>& bytes) {
        auto text = std::make_shared<std::string>();
        auto value = std::make_shared<const base::Json>(storedBytes(bytes, *text));
        return Entry{std::move(value), std::move(text)};
    };
    try {
        for (const auto& [key, change] : changes) {
            // The pointer shares ownership of the whole change but points at the JSON inside it,
            // so the value is not copied. Its text stays null, which marks it to be written out
            // below.
            if (const auto* json = std::get_if<base::Json>(change.get()))
                entries.insert_or_assign(key, Entry{std::shared_ptr<const base::Json>(change, json), nullptr});
            else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(change.get()))
                entries.insert_or_assign(key, storedEntry(*bytes));
            else if (const auto* parts = std::get_if<StoredParts>(change.get()))
                entries.insert_or_assign(key, storedEntry(joinParts(*parts)));
            else
                entries.erase(key);
        }
        // The object's text from its members' texts, each written once: what writing the whole
        // object compactly gives.
        std::size_t size = 2;
        // The size starts at 2 for the braces, and each entry adds 4 for two quotes, a colon and a
        // comma. Key a with text 1 gives 2 + 1 + 1 + 4 = 8, enough for the 7 characters of
        // {"a":1}. Escapes in a key can need more; the string then grows.
        for (auto& [key, entry] : entries) {
            if (!entry.text) {
                // A value that cannot be written throws here, before the file is touched.
                std::optional<std::string> text = base::writeJson(*entry.value);
                if (!text)
                    throw std::invalid_argument("a number that is not finite cannot be written to " + file.string());
                entry.text = std::make_shared<const std::string>(std::move(*text));
            }
            size += key.size() + entry.text->size() + 4;
        }
        std::string text;
        text.reserve(size);
        text += '{';
        for (const auto& [key, entry] : entries) {
            // More than the opening brace means a member came before, so a comma is due.
            if (text.size() > 1) text += ',';
            base::appendJsonString(text, key);
            text += ':';
            text += *entry.text;
        }
        text += '}';
        writeJsonText(file, text);
        // Read while the lock is still held, so the stamp belongs to the text just written.
        written.stamp = PluginFileStamp::of(file);
    } catch (const std::exception& error) {
        written.failure = error.what();
        return written;
    }
    // The values are shared out before the next step moves the entries into `kept`.
    for (const auto& [key, entry] : entries) written.values.emplace_hint(written.values.end(), key, entry.value);
    kept = PluginFileKept{std::move(entries), written.stamp};
    return written;
}

}  // namespace vexo::host
