#pragma once

// One live room: asks the service for a ticket, opens the room's WebSocket, keeps the room's state
// as the room reports it (this client's peer, the others, the canvas records, who edits which
// note), pings every 25 seconds, reconnects after a loss (2, 4, 8, then every 15 seconds) while
// someone is signed in, and shows short notices. Presence records and shared notes live among the
// records: this client announces its own presence, prunes those of people gone, and adds, edits,
// colours and removes notes, each change applied here first and pushed to the room after.
//
// Made and shared by the room hub; views read its observable members. Main thread only.

#include "Room/RoomTasks.h"
#include "Room/RoomValues.h"

#include "Runtime/Observable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {
class PluginScope;
class WebSocket;
}  // namespace vexo

namespace chambers {

class RoomConnection : public std::enable_shared_from_this<RoomConnection> {
public:
    struct Status {
        enum class Case { reconnecting, failed, connecting, live };
        Case kind = Case::connecting;
        std::string reason;  // for reconnecting and failed

        static Status reconnecting(std::string reason) { return {Case::reconnecting, std::move(reason)}; }
        static Status failed(std::string reason) { return {Case::failed, std::move(reason)}; }
        static Status connecting() { return {Case::connecting, {}}; }
        static Status live() { return {Case::live, {}}; }
        friend bool operator==(const Status&, const Status&) = default;
    };
    using Records = std::map<std::string, JSON, std::less<>>;

    // The key of a presence record: this prefix and the session without hyphens.
    static constexpr std::string_view presencePrefix = "vexo:";
    // The "x" of a cursor that marks a note being edited.
    static constexpr double editingX = -1000000;
    // The limit of one incoming message.
    static constexpr std::size_t maximumMessageSize = 1 << 20;

    static std::shared_ptr<RoomConnection> make(RoomRef ref, std::shared_ptr<vexo::PluginScope> scope,
                                                std::string client);
    ~RoomConnection();
    RoomConnection(const RoomConnection&) = delete;
    RoomConnection& operator=(const RoomConnection&) = delete;

    const RoomRef& ref() const { return ref_; }
    const std::string& client() const { return client_; }

    vexo::rt::Observable<Status> status{Status::connecting()};
    vexo::rt::Observable<std::optional<Peer>> me;
    vexo::rt::Observable<std::vector<Peer>> peers;
    vexo::rt::Observable<Records> records;
    vexo::rt::Observable<std::map<std::string, std::string>> editing;  // a peer's session to a note id
    vexo::rt::Observable<std::optional<std::string>> notice;

    // How many holders share the connection; the hub's alone.
    int users = 0;

    // Starts the link; returns at once.
    void connect();
    // Leaves the room: removes this client's presence record, stops every task and closes the
    // socket with 1000 after 0.3 seconds. The observable state stays as it was.
    void close();

    // Derived from `me`, `peers` and `records`, kept record by record. A view reading presence
    // or notes depends only on a change to those, not on every record (a busy room changes
    // presence records many times a second).
    const std::vector<Peer>& everyone() const;
    const std::map<std::string, Presence>& presence() const;
    const std::vector<SharedNote>& notes() const;
    int otherMarks() const;

    // The session text without hyphens.
    static std::string compact(const std::string& session);

    void setWorking(std::optional<std::string> title);
    // Adds an empty note after the others; gives its id.
    std::string addNote();
    void setText(const std::string& text, const std::string& id);
    void setColor(const std::string& color, const std::string& id);
    void remove(const std::string& id);
    void setEditing(const std::optional<std::string>& id);

    // One received message, as the receive loop hands it over.
    void handle(const JSON& message);

    // For tests: the id of the last push, and whether a socket is open.
    std::int64_t lastPushID() const { return pushID_; }
    bool hasSocket() const { return socket_ != nullptr; }

private:
    struct Key {};

public:
    RoomConnection(Key, RoomRef ref, std::shared_ptr<vexo::PluginScope> scope, std::string client);

private:
    struct Derived;

    static vexo::rt::Task<void> opening(std::shared_ptr<RoomConnection> self);
    static vexo::rt::Task<void> receiving(std::weak_ptr<RoomConnection> weak, std::shared_ptr<vexo::WebSocket> socket);
    static vexo::rt::Task<void> pinging(std::weak_ptr<RoomConnection> weak);
    static vexo::rt::Task<void> retrying(std::weak_ptr<RoomConnection> weak, int seconds);
    static vexo::rt::Task<void> clearing(std::weak_ptr<RoomConnection> weak, std::string text);
    static vexo::rt::Task<void> sendingText(std::weak_ptr<RoomConnection> weak, std::string id, JSON old);
    vexo::rt::Task<void> open();
    vexo::rt::Task<void> receive(std::shared_ptr<vexo::WebSocket> socket);
    void lost(const std::string& reason);
    void show(const std::string& text);
    void push(Records added, std::map<std::string, std::pair<JSON, JSON>> updated, std::vector<std::string> removed);
    void sendLater(JSON message);
    void announce();
    void prune();
    // Tell the derived views what is about to change: `me` or `peers`, one record, or all records.
    void peopleChanged();
    void recordChanged(const std::string& key);
    void recordsReplaced();
    // The derived views, brought up to date.
    const Derived& derived() const;
    // Brings the derived views up to date after a change of records, telling the views of
    // presence or of the board when theirs changed.
    void recordsRead();

    RoomRef ref_;
    std::shared_ptr<vexo::PluginScope> scope_;
    std::string client_;
    std::shared_ptr<vexo::WebSocket> socket_;
    bool closed_ = false;
    int attempt_ = 0;
    std::int64_t pushID_ = 0;
    std::optional<std::string> working_;
    // Cancelled when the connection goes: retries, notice timers, delayed text sends.
    vexo::rt::CancellationSource life_;
    TaskHandle receiving_;
    TaskHandle pinging_;
    std::map<std::string, TaskHandle> pendingText_;
    std::unique_ptr<Derived> derived_;
    vexo::rt::Observable<std::uint64_t> presenceRevision_{0};
    vexo::rt::Observable<std::uint64_t> boardRevision_{0};  // notes and other marks
    vexo::rt::Off watchingRecords_;
};

}  // namespace chambers
