#pragma once

// The lock a `vexo` process holds on its data folder while it runs ("host.lock" in the folder), so
// that one process at a time writes there: the application for as long as it runs, a one-shot
// command (`vexo call`, `vexo plugins`, `vexo sign-in`) for its one run. The lock file also says
// who holds it: the process id, whether it is the application, and, while the application is
// linked to its engine, the engine's MCP port, through which a one-shot command can ask it.
//
// The lock is an flock(2) on the file, so it goes with its process, however that ends. Main thread.

#include "Base/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vexo::host {

class DataFolderLock {
public:
    enum class Role { application, oneShot };

    // Who holds the lock, as its file says.
    struct Holder {
        std::int64_t pid = 0;
        bool application = false;
        std::optional<std::uint16_t> port;  // the engine the application is linked to, while it is

        // "VEXO is running on the data folder <folder> (pid <pid>)".
        std::string describe(const std::filesystem::path& folder) const;
    };

    // Takes the lock of the folder (made when missing). While another one-shot command holds it,
    // waits for it to finish, telling `waiting` once; while the application holds it, gives back
    // who that is instead. Throws base::FileError when the lock file cannot be opened.
    static std::variant<DataFolderLock, Holder> take(const std::filesystem::path& folder, Role role,
                                                     const std::function<void(const Holder&)>& waiting = {});

    static std::filesystem::path file(const std::filesystem::path& folder) { return folder / "host.lock"; }

    // Says in the lock file through which engine port the application can be asked (nothing: it is
    // not linked to one now).
    void setPort(std::optional<std::uint16_t> port);

private:
    DataFolderLock(base::UniqueFd fd, Holder self);
    void record();

    base::UniqueFd fd_;
    Holder self_;
};

}  // namespace vexo::host
