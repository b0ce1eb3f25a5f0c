#pragma once

// A busy room as its server sends it: 2,000 records (300 notes, 40 presence records of the 40
// people in the room, the rest other shapes) and messages in the mix a room sees (70 % presence
// updates, 20 % note texts, 10 % cursors).

#include <string>
#include <vector>

namespace chambers::bench {

constexpr int recordCount = 2000;
constexpr int noteCount = 300;
constexpr int peopleCount = 40;
// The person whose presence updates the streams send.
constexpr int streamer = 1;

// The session of person `i` (0 is this client).
std::string session(int i);
// The "init" a connection gets on joining the room.
std::string initMessage();
// A presence update of person `person`, whose working title carries `version`.
std::string presenceUpdate(int person, int version);
// `count` messages in the room's mix.
std::vector<std::string> messageMix(int count);

}  // namespace chambers::bench
