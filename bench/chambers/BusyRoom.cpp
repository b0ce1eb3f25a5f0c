// The rooms benchmarks' shared set-up.

#include "BusyRoom.h"

#include "Room/RoomConnection.h"
#include "RoomMessages.h"

#include "Testing/ForgelyAccount.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace chambers::bench {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Reads the digits after the title's last space, so "Task 1 revision 42" gives 42. An absent
// presence, a missing title or one without a space gives 0, which is why a stream's versions have
// to start at 1.
int streamedVersion(const RoomConnection& connection) {
    auto found = connection.presence().find(session(streamer));
    if (found == connection.presence().end() || !found->second.working) return 0;
    const std::string& working = *found->second.working;
    auto space = working.rfind(' ');
    return space == std::string::npos ? 0 : std::atoi(working.c_str() + space + 1);
}

BusyRoom::BusyRoom() {
    host->accountService = std::make_shared<vexo::testing::ForgelyAccount>(forgely, "dev1");
    scope = host->makeScope("rooms");
}

BusyRoom::~BusyRoom() {
    scope->dispose();
    // Runs what the disposal left on the loop while the host and server members still exist.
    fixture.loop.runUntilIdle();
}

bool BusyRoom::turnUntil(const std::function<bool()>& done) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(70);
    while (!done() && std::chrono::steady_clock::now() < giveUp) fixture.loop.runUntil(done, std::chrono::milliseconds(20));
    // Asks once more, so a condition that came true in the last slice still counts.
    return done();
}

int BusyRoom::fill(RoomConnection& connection) {
    if (!turnUntil([&] { return connection.status.peek() == RoomConnection::Status::live(); })) return 0;
    // The connection count serves as the newest socket's number, so it is read only once this
    // connection is live. Another client joining in between would shift it.
    const int socket = forgely.rooms().server().connections();
    forgely.rooms().server().sendText(socket, initMessage());
    if (!turnUntil([&] { return connection.records.peek().size() >= static_cast<std::size_t>(recordCount); })) return 0;
    return socket;
}

}  // namespace chambers::bench
