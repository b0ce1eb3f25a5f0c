// The data folder's lock: taking it, waiting for a one-shot command, and saying who holds it.

#include "DataFolder/DataFolderLock.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace vexo::host {

namespace {

constexpr auto lockPoll = std::chrono::milliseconds(50);

// What the lock file says; nothing while it is being written or says nothing usable.
std::optional<DataFolderLock::Holder> readHolder(const std::filesystem::path& folder) {
    try {
        base::Json json = base::parseJson(base::readTextFile(DataFolderLock::file(folder)));
        const base::Json* pid = json.find("pid");
        if (!pid || !pid->asInt64()) return std::nullopt;
        DataFolderLock::Holder holder;
        holder.pid = *pid->asInt64();
        const base::Json* application = json.find("application");
        holder.application = application && application->asBool().value_or(false);
        if (const base::Json* port = json.find("port"); port && port->asInt64() && *port->asInt64() > 0 &&
                                                         *port->asInt64() <= 65535)
            holder.port = static_cast<std::uint16_t>(*port->asInt64());
        return holder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string DataFolderLock::Holder::describe(const std::filesystem::path& folder) const {
    return "VEXO is running on the data folder " + folder.string() + " (pid " + std::to_string(pid) + ")";
}

std::variant<DataFolderLock, DataFolderLock::Holder> DataFolderLock::take(
    const std::filesystem::path& folder, Role role, const std::function<void(const Holder&)>& waiting) {
    // A folder that cannot be made says why (a read-only parent), not that the lock file is missing.
    std::error_code unmade;
    std::filesystem::create_directories(folder, unmade);
    if (unmade) throw base::FileError("create", folder, unmade.value());
    const std::filesystem::path path = file(folder);
    int opened;
    do opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) throw base::FileError("open", path, errno);
    base::UniqueFd fd(opened);
    bool told = false;
    while (true) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            DataFolderLock lock(std::move(fd), Holder{::getpid(), role == Role::application, std::nullopt});
            return lock;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) throw base::FileError("lock", path, errno);
        // A holder that has not said who it is yet (the file still names a process that is gone)
        // is taken for a one-shot command: it says so within moments.
        std::optional<Holder> holder = readHolder(folder);
        if (holder && ::kill(static_cast<pid_t>(holder->pid), 0) != 0 && errno == ESRCH) holder.reset();
        if (holder && holder->application) return *holder;
        if (holder && !told && waiting) {
            waiting(*holder);
            told = true;
        }
        std::this_thread::sleep_for(lockPoll);
    }
}

DataFolderLock::DataFolderLock(base::UniqueFd fd, Holder self) : fd_(std::move(fd)), self_(self) { record(); }

void DataFolderLock::setPort(std::optional<std::uint16_t> port) {
    if (port == self_.port) return;
    self_.port = port;
    record();
}

void DataFolderLock::record() {
    base::JsonObject fields{{"pid", self_.pid}, {"application", self_.application}};
    if (self_.port) fields.push_back({"port", static_cast<std::int64_t>(*self_.port)});
    const std::string text = *base::writeJson(base::Json(std::move(fields))) + "\n";
    // Readers that catch it half written read nothing and look again.
    if (::pwrite(fd_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        ::ftruncate(fd_.get(), static_cast<off_t>(text.size()));
}

}  // namespace vexo::host
