#pragma once

// Device approvals: the record of each device that asked to connect to this machine (`Device`),
// the rules that turn a record into an answer and update it when the device shows up again
// (`Approvals`), the texts shown to a device, and the file store devices.json in the engine home
// with its lock file (`ApprovalStore`). Several processes may use one file at once; the lock file
// serialises their read-change-write cycles. Plain values and pure functions; the store keeps
// nothing in memory between calls. Any thread.

#include "Base/Dates.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wire {

struct Device {
    enum class Kind { tailnet, lan };
    enum class State { pending, approved, denied };

    std::string id;  // the key of all look-ups; the first record with an id wins
    Kind kind = Kind::lan;
    std::string name;
    std::optional<std::string> os;
    std::optional<std::string> address;
    State state = State::pending;
    base::Date seen;                     // when the device was last recorded
    std::optional<base::Date> decided;   // when the user last approved or denied it

    bool operator==(const Device&) const = default;
};

std::string_view toString(Device::Kind kind);
std::string_view toString(Device::State state);

// The file's form: {"devices": [...]}, pretty-printed with sorted keys, dates as ISO 8601 in UTC
// with whole seconds. Nothing when a date cannot be written.
std::optional<std::string> encodeDevices(const std::vector<Device>& devices);
// Nothing when the text is not JSON, lacks `devices`, or holds any record that does not decode
// (an unknown kind or state, a date in another form, a missing required field).
std::optional<std::vector<Device>> decodeDevices(std::string_view text);

namespace Approvals {

enum class Decision { allowed, pending, denied };

// How long a denial holds.
inline constexpr std::chrono::seconds denialLasts{86400};

// The answer for the first device with the id; `pending` when there is none, and for a denial
// that has run out (counted from `decided`, else from `seen`).
Decision decide(std::string_view id, const std::vector<Device>& devices, base::Date now);

// The list after the device reported itself as `device` at `now`, or nothing when nothing needs
// saving (the same name, address and operating system within an hour).
std::optional<std::vector<Device>> record(const Device& device, std::vector<Device> devices, base::Date now);

// The text for a device: empty for `allowed`.
std::string message(Decision decision, std::string_view mac, std::string_view device);

}  // namespace Approvals

class ApprovalStore {
public:
    // A change of the list: the new list, or nothing when nothing is to be written.
    using Change = std::function<std::optional<std::vector<Device>>(const std::vector<Device>&)>;

    explicit ApprovalStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    // The list in the file, without locking; empty when the file is missing or unreadable.
    std::vector<Device> load() const;
    // The file's modification date, or nothing when it cannot be read.
    std::optional<base::Date> stamp() const;

    // Under the lock file: reads the list afresh, applies `change` and replaces the file atomically
    // (mode 0600) with the result. A file that exists but cannot be read or decoded is first moved
    // aside ("devices.json.unreadable-<UUID>" beside it), never overwritten. Returns the list as it
    // stands afterwards. A change that cannot be kept is never passed off as kept: when the file
    // cannot be moved aside or written (a full disk, a read-only folder) this throws
    // base::FileError, and std::invalid_argument for a date that cannot be written; the file is
    // then as it was.
    std::vector<Device> update(const Change& change) const;
    // Sets the state of the first device with the id and stamps `decided`; nothing without one.
    // Throws as update() does.
    void set(std::string_view id, Device::State state, base::Date now) const;
    // Removes every device with the id; nothing is written when there is none. Throws as update()
    // does.
    void remove(std::string_view id) const;

private:
    std::filesystem::path file_;
};

}  // namespace vexo::wire
