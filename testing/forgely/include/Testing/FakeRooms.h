#pragma once

// The rooms of the fake Forgely: room projects and their canvases, one-use room tickets, and a
// WebSocket room server (plain, or TLS with a test certificate) that keeps real rooms: a first
// message that is not an issued ticket is closed with 4001; "init" gives a fresh session, the
// ticket's login, a colour and "readonly" by mode; pushes are kept and relayed as "diff"; "join",
// "leave" and cursors go to the others in the room. Every message is recorded by the socket
// server; the test scripts the rest through it (closes, drops, raw messages). Safe from any thread.

#include "Testing/SocketServer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testing {

class FakeRooms {
public:
    struct Canvas {
        std::int64_t number = 0;
        std::string title;
        std::optional<std::string> state;
    };
    struct Ticket {
        std::string project;
        std::int64_t number = 0;
        std::string login;
        std::string mode;
    };
    // What the fake's HTTP side answers for a rooms request; nothing when the request is not one.
    struct Answer {
        int status = 200;
        std::string body;
    };

    FakeRooms();
    ~FakeRooms();
    FakeRooms(const FakeRooms&) = delete;
    FakeRooms& operator=(const FakeRooms&) = delete;

    // Serves rooms over TLS with this certificate from now on (call before any ticket).
    void serveSecurely(PemPair certificate);
    // Ticket answers carry this address instead of the room server's own.
    void overrideRoomAddress(std::optional<std::string> url);
    // The lookup of this project (owner/name as sent, decoded) answers this status from now on.
    void setLookupStatus(const std::string& project, int status);
    void makeProject(const std::string& project);
    bool hasProject(const std::string& project) const;
    std::int64_t addCanvas(const std::string& project, const std::string& title,
                           std::optional<std::string> state = std::nullopt);
    std::vector<Canvas> canvases(const std::string& project) const;
    // While held, ticket requests wait for the release (a test must release them before the fake
    // goes); `heldTickets` counts those that came to wait.
    void holdTickets();
    int heldTickets() const;
    void releaseTickets();
    // The same for the listings of a project's rooms.
    void holdListings();
    int heldListings() const;
    void releaseListings();
    // One note a guest brings.
    struct GuestNote {
        std::string text;
        std::string color;
    };
    // A person in the room who has no socket (the fake holds them there): in the room's peers from
    // now on, with a presence record from `client` working on `working`, and the notes added.
    void addGuest(const std::string& project, std::int64_t number, const std::string& login, const std::string& client,
                  const std::string& working, const std::vector<GuestNote>& notes);
    // People of that login join with this picture address from now on.
    void setAvatar(const std::string& login, const std::string& address);
    // The next push on that connection is answered with "reject" and this reason (none: no member).
    void rejectNextPush(int connection, std::optional<std::string> reason);
    // The room's records as JSON text, by id.
    std::vector<std::pair<std::string, std::string>> records(const std::string& project, std::int64_t number) const;

    SocketServer& server();

    // For the fake's HTTP side: `segments` are the path's decoded segments, `login` the caller's.
    std::optional<Answer> answer(const std::string& method, const std::vector<std::string>& segments,
                                 const std::string& query, const std::string& body, const std::string& login);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vexo::testing
