// Per-plug-in JSON files of key to value, changed key by key under the folder's lock.

#include "Plugins/PluginFiles.h"

#include "Storage/JsonFile.h"

#include "Host/HostFolders.h"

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

PluginFiles::PluginFiles(std::filesystem::path folder, std::string kind, std::shared_ptr<rt::Clock> clock,
                         Report report, Written written)
    : folder_(std::move(folder)), kind_(std::move(kind)), clock_(std::move(clock)), report_(std::move(report)),
      written_(std::move(written)) {}

std::filesystem::path PluginFiles::file(const std::string& plugin) const {
    return folder_ / (fileNameFor(plugin) + ".json");
}

std::optional<PluginFiles::Stamp> PluginFiles::stamp(const std::string& plugin) const {
    struct stat info{};
    if (::stat(file(plugin).c_str(), &info) != 0) return std::nullopt;
    return Stamp{info.st_dev, info.st_ino, info.st_size,
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

PluginFiles::Values& PluginFiles::current(const std::string& plugin) {
    Values& values = values_[plugin];
    std::optional<Stamp> now = stamp(plugin);
    if (values.read && *values.read == now) return values;
    values.onDisk.clear();
    const std::filesystem::path path = file(plugin);
    std::optional<base::Json> content = readJsonFile(
        path, clock_->wallNow(), [](const base::Json& json) { return json.asObject() != nullptr; },
        [&](const SetAside& aside) { report_(kind_ + ".corrupt", aside.describe(path)); });
    if (content)
        for (base::JsonMember& member : *content->asObject())
            values.onDisk.insert_or_assign(member.key, std::move(member.value));
    // A file set aside is gone, so what was read is the missing file; one that could not be moved
    // is not read again until it changes.
    values.read = content ? now : stamp(plugin);
    return values;
}

const base::Json* PluginFiles::find(const std::string& plugin, const std::string& key) {
    Values& values = current(plugin);
    if (auto change = values.unsaved.find(key); change != values.unsaved.end())
        return change->second ? &*change->second : nullptr;
    auto found = values.onDisk.find(key);
    return found == values.onDisk.end() ? nullptr : &found->second;
}

std::optional<std::string> PluginFiles::put(const std::string& plugin, const std::string& key,
                                            std::optional<base::Json> value) {
    values_[plugin].unsaved.insert_or_assign(key, std::move(value));
    return write(plugin);
}

bool PluginFiles::unsaved(const std::string& plugin) const {
    auto found = values_.find(plugin);
    return found != values_.end() && !found->second.unsaved.empty();
}

void PluginFiles::retry() {
    for (auto& [plugin, values] : values_)
        if (!values.unsaved.empty()) write(plugin);
}

std::optional<std::string> PluginFiles::write(const std::string& plugin) {
    std::optional<std::string> failure;
    {
        PluginFilesLock lock(folder_);
        Values& values = current(plugin);
        std::map<std::string, base::Json> all = values.onDisk;
        for (const auto& [key, change] : values.unsaved) {
            if (change) all.insert_or_assign(key, *change);
            else all.erase(key);
        }
        base::JsonObject members;
        for (const auto& [name, member] : all) members.push_back({name, member});
        try {
            writeJsonFile(file(plugin), base::Json(std::move(members)));
            values.onDisk = std::move(all);
            values.unsaved.clear();
            values.read = stamp(plugin);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    if (written_) written_(plugin, failure);
    return failure;
}

}  // namespace vexo::host
