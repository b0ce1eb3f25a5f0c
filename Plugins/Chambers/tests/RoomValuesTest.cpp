// The rooms' JSON value and room values: reading, writing back, members, equality, peers, and the
// room's web address.

#include "JSON.h"
#include "Room/RoomValues.h"

#include <gtest/gtest.h>

namespace chambers {
namespace {

// Feeds short texts to the JSON parser and to the readers built on it, with no host, loop or
// network. Bad input is refused in two ways, and callers must know which: Peer::read gives an
// empty result, while JSON::parse and roomRefFromJSON throw. Changing a member gives a new value
// and leaves the old one as it was, which the nested change below relies on.
TEST(RoomJSON, ReadsEachCaseWritesBackAndComparesAsTheRoomExpects) {
    struct Case {
        const char* text;
        bool (*is)(const JSON&);
    };
    for (auto [text, is] : std::initializer_list<Case>{
             {"1", [](const JSON& j) { return j.number() == 1.0; }},
             {"\"1\"", [](const JSON& j) { return j.string() && *j.string() == "1"; }},
             {"true", [](const JSON& j) { return j.boolean() == true; }},
             {"null", [](const JSON& j) { return j.isNull(); }},
             {"[]", [](const JSON& j) { return j.array() && j.array()->empty(); }},
             {"{}", [](const JSON& j) { return j.object() && j.object()->empty(); }},
         }) {
        JSON value = JSON::parse(text);
        EXPECT_TRUE(is(value)) << text;
        EXPECT_EQ(JSON::parse(value.write()), value) << text;
    }
    JSON record = JSON::parse(R"({"id":"shape:1","z":7.5,"props":{"text":"hi","color":"blue","extra":[1,{"a":null}]}})");
    EXPECT_EQ(JSON::parse(record.write()), record);

    // Looking up a member on something that is not an object gives a null pointer, the same answer
    // as for a missing key, and does not throw.
    for (const char* other : {"[1]", "\"s\"", "3", "true", "null"}) EXPECT_EQ(JSON::parse(other)["id"], nullptr) << other;
    EXPECT_EQ(record["missing"], nullptr);
    JSON array = JSON::parse("[1,2]");
    // An array has no named members, so setting one gives the array back unchanged.
    EXPECT_EQ(array.setting("a", 1), array);
    JSON changed = record.setting("props", record["props"]->setting("text", "bye"));
    EXPECT_EQ(*(*changed["props"])["text"]->string(), "bye");
    // Still text, color and extra: setting an existing key replaces its value and keeps the
    // others.
    EXPECT_EQ((*changed["props"]).object()->size(), 3u);
    EXPECT_EQ(*(*record["props"])["text"]->string(), "hi");  // the receiver never changes

    EXPECT_EQ(JSON::parse("2"), JSON::parse("2.0"));
    EXPECT_EQ(JSON::parse(R"({"a":1,"b":2})"), JSON::parse(R"({"b":2,"a":1})"));
    EXPECT_NE(JSON::parse("\"true\""), JSON::parse("true"));
    EXPECT_THROW(JSON::parse("{"), std::exception);
    // The brackets balance, so it is the nesting, 2000 deep, that gets refused.
    EXPECT_THROW(JSON::parse(std::string(2000, '[') + std::string(2000, ']')), std::exception);
}

TEST(RoomValues, PeersNeedTheirRequiredMembersAndRoomsTheirThreeFields) {
    auto peer = Peer::read(JSON::parse(R"({"session":"a-1","actor":"x","login":"ada","color":"#fff","readonly":false})"));
    ASSERT_TRUE(peer);
    EXPECT_FALSE(peer->avatar);
    // Has no color; the next one has every member, but readonly is a string instead of a boolean.
    EXPECT_FALSE(Peer::read(JSON::parse(R"({"session":"a","actor":"x","login":"ada","readonly":false})")));
    EXPECT_FALSE(Peer::read(JSON::parse(R"({"session":"a","actor":"x","login":"ada","color":"#fff","readonly":"no"})")));

    RoomRef a{"owner/name", 7, "VEXO \u00b7 Lobby"};
    RoomRef b{"owner/name", 7, "VEXO \u00b7 Other"};
    // Project and number match, so the title alone makes these two differ.
    EXPECT_NE(a, b);
    EXPECT_EQ(roomRefFromJSON(toJSON(a)), a);
    EXPECT_THROW(roomRefFromJSON(JSON::parse(R"({"project":"o/n","number":1})")), std::exception);
    // A number is checked for range before it is converted: none of these becomes a room number.
    for (const char* number : {"1e300", "-1e300", "9223372036854775808", "9007199254740993", "2.5"})
        EXPECT_THROW(roomRefFromJSON(JSON::parse(std::string(R"({"project":"o/n","title":"t","number":)") + number + "}")),
                     std::exception)
            << number;
    EXPECT_EQ(JSON::parse("9007199254740991").integer(), 9007199254740991);

    vexo::URL web("https://forgely.example/");
    vexo::AccountOrigins origins{web, web, web};
    // The origin ends in a slash, yet the address has just one before the owner.
    EXPECT_EQ(a.webURL(origins).string(), "https://forgely.example/owner/name/documents/7");
    // The slash between owner and name stays, while a space or question mark inside a part is
    // escaped; the next line shows an empty part being dropped.
    EXPECT_EQ(projectPath("te am/r?x"), "te%20am/r%3Fx");
    EXPECT_EQ(projectPath("a//b"), "a/b");
}

}  // namespace
}  // namespace chambers
