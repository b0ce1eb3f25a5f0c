// A plug-in's JSON file read, and changed key by key under the folder's lock.

#include "Plugins/PluginFile.h"

#include "Storage/JsonFile.h"
#include "Storage/StoredBytes.h"

#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace vexo::host {

namespace {

// Holds the folder's lock file for one read-change-write. Where the lock file cannot be made the
// file cannot be written either, and the write reports that.
class PluginFilesLock {
public:
    explicit PluginFilesLock(const std::filesystem::path& folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        int fd;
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
    return PluginFileStamp{info.st_dev, info.st_ino, info.st_size,
                           static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::map<std::string, base::Json> readPluginFile(const std::filesystem::path& file, base::Date now,
                                                 std::vector<std::string>& setAside) {
    std::map<std::string, base::Json> values;
    std::optional<base::Json> content = readJsonFile(
        file, now, [](const base::Json& json) { return json.asObject() != nullptr; },
        [&](const SetAside& aside) { setAside.push_back(aside.describe(file)); });
    if (content)
        for (base::JsonMember& member : *content->asObject())
            values.insert_or_assign(member.key, std::move(member.value));
    return values;
}

PluginFileWritten writePluginFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                                  base::Date now, const PluginChanges& changes) {
    PluginFileWritten written;
    PluginFilesLock lock(folder);
    std::map<std::string, base::Json> all = readPluginFile(file, now, written.setAside);
    for (const auto& [key, change] : changes) {
        if (const auto* json = std::get_if<base::Json>(change.get())) all.insert_or_assign(key, *json);
        else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(change.get()))
            all.insert_or_assign(key, storedBytes(*bytes));
        else if (const auto* parts = std::get_if<StoredParts>(change.get()))
            all.insert_or_assign(key, storedBytes(joinParts(*parts)));
        else all.erase(key);
    }
    // The values are moved into the object written and back: a copy would be a second tree of the
    // whole file to allocate and free on every write.
    base::Json object{base::JsonObject{}};
    base::JsonObject& members = *object.asObject();
    members.reserve(all.size());
    for (auto& [name, member] : all) members.push_back({name, std::move(member)});
    all.clear();
    try {
        writeJsonFile(file, object);
        written.stamp = PluginFileStamp::of(file);
    } catch (const std::exception& error) {
        written.failure = error.what();
        return written;
    }
    for (base::JsonMember& member : members)
        written.values.emplace_hint(written.values.end(), std::move(member.key), std::move(member.value));
    return written;
}

}  // namespace vexo::host
