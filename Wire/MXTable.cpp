// Applying the terminal core's snapshots and events to the table of terminals.

#include "MXTable.h"

namespace vexo::wire {

MXTable::Outcome MXTable::apply(const MXMessage& message) {
    std::unique_lock lock(lock_);
    if (message.snapshot) {
        // The new table is built aside and replaces the old one whole, so terminals absent from
        // the snapshot disappear. Records without an address are skipped, and the last of two with
        // the same address stays.
        std::map<std::string, MXTerminal> table;
        for (const MXTerminal& record : *message.snapshot) {
            if (record.address) table.insert_or_assign(*record.address, record);
        }
        byAddress_ = std::move(table);
        ready_ = true;
        // Unlocking first lets the woken readers take the lock at once.
        lock.unlock();
        snapshot_.notify_all();
        return Outcome::changed;
    }
    if (message.method != "event" || !message.params) return Outcome::none;
    const MXMessage::Event& event = *message.params;
    // An event without a terminal matters just when it is "missed".
    if (!event.terminal) return event.type == "missed" ? Outcome::missed : Outcome::none;

    auto entry = byAddress_.find(*event.terminal);
    const bool known = entry != byAddress_.end();
    if (event.type == "created") {
        if (event.data) byAddress_.insert_or_assign(*event.terminal, *event.data);
    } else if (event.type == "removed") {
        if (known) byAddress_.erase(entry);
    } else if (event.type == "finished" || event.type == "lost") {
        // The event's type doubles as the new state. An unknown address changes nothing, yet the
        // outcome is still "changed".
        if (known) entry->second.state = event.type;
    } else if (event.type == "restarted") {
        if (known) entry->second.state = "live";
    } else if (event.type == "status" || event.type == "title" || event.type == "labels") {
        if (known && event.data) entry->second.merge(*event.data);
    } else {
        return Outcome::none;
    }
    return Outcome::changed;
}

std::vector<MXTerminal> MXTable::terminals(std::chrono::milliseconds wait) const {
    std::unique_lock lock(lock_);
    // After a timeout the copy is made from whatever is there, possibly nothing.
    if (!ready_) snapshot_.wait_for(lock, wait, [this] { return ready_; });
    std::vector<MXTerminal> records;
    records.reserve(byAddress_.size());
    for (const auto& [address, record] : byAddress_) records.push_back(record);
    return records;
}

void MXTable::clear() {
    std::lock_guard lock(lock_);
    byAddress_.clear();
    // Readers wait again until the next connection brings its snapshot.
    ready_ = false;
}

}  // namespace vexo::wire
