// The room connection: two accounts meeting in one room of the fake, notes and presence between
// them, losses and retries on the manual clock, closing, notices, the address rule and TLS; and
// the message rules on their own, with no socket.

#include "Room/RoomConnection.h"
#include "Room/RoomDirectory.h"
#include "Runtime/Observable.h"

#include "RoomsFixture.h"
#include "Testing/TestCertificates.h"
#include "TestSupport/ScopedEnvironment.h"

#include <regex>

namespace chambers {
namespace {

using namespace std::chrono_literals;
using testing::RoomsFixture;
using Status = RoomConnection::Status;

// Gives each test a canvas in the fake service and short ways to enter it. join returns a
// connection that has already gone live, while otherScope builds a second host signed in as dev2,
// so both people go through real sockets to one room. ticketRequests and pushes read back what the
// fake service was asked and sent. Time moves on the fixture's manual clock, so a test has to
// advance the loop before a delayed push, retry or notice can fire.
struct RoomConnectionTest : RoomsFixture {
    RoomRef room;

    RoomConnectionTest() {
        forgely.rooms().makeProject("dev1/vexo-rooms");
        room = {"dev1/vexo-rooms", forgely.rooms().addCanvas("dev1/vexo-rooms", "VEXO \u00b7 Lobby"), "VEXO \u00b7 Lobby"};
    }

    // Goes on only once the status is live, so callers may use me and the room's records at once.
    // EXPECT rather than ASSERT is needed here, since ASSERT can't return from a function that has
    // a result.
    std::shared_ptr<RoomConnection> join(const std::shared_ptr<vexo::PluginScope>& on, const std::string& client) {
        auto connection = RoomConnection::make(room, on, client);
        connection->connect();
        EXPECT_TRUE(waitFor([&] { return connection->status.peek() == Status::live(); }));
        return connection;
    }
    // A second person: another account on another host, in the same room.
    std::shared_ptr<vexo::PluginScope> otherScope() {
        other = vexo::testing::FakeHost::make();
        other->accountService = std::make_shared<testing::ForgelyAccount>(forgely, "dev2");
        otherRooms = other->makeScope("rooms");
        return otherRooms;
    }
    // Counts since the test began and includes refused requests, so tests compare it with an
    // earlier reading, never with a fixed number. Adding the bool from ends_with counts a match as
    // 1.
    int ticketRequests() const {
        int count = 0;
        for (const auto& request : forgely.requests()) count += request.path.ends_with("/room");
        return count;
    }
    // Searches the raw text for the message type, so it depends on the JSON being written with no
    // space after the colon. Connection numbers start at 1, in the order the sockets reached the
    // server.
    std::vector<std::string> pushes(int connection) {
        std::vector<std::string> out;
        for (const auto& message : forgely.rooms().server().received(connection))
            if (message.data.find("\"t\":\"push\"") != std::string::npos) out.push_back(message.data);
        return out;
    }

    std::shared_ptr<vexo::testing::FakeHost> other;
    std::shared_ptr<vexo::PluginScope> otherRooms;

    // The second scope exists only in tests that called otherScope. Disposing it here comes before
    // the members and the base fixture are torn down.
    ~RoomConnectionTest() override {
        if (otherRooms) otherRooms->dispose();
    }
};

TEST_F(RoomConnectionTest, TwoPeopleInOneRoomSeeEachOthersPresenceAndNotes) {
    auto mine = join(scope, "VEXO on Studio");
    mine->setWorking("Fix the build");
    auto theirs = join(otherScope(), "VEXO · dev on Laptop");
    // Each side hears of the other on its own time: each is waited for.
    ASSERT_TRUE(waitFor([&] { return mine->peers.peek().size() == 1 && mine->presence().size() == 2; }));
    // me stays a reference into mine's own state, so it may be used only while mine lives and
    // keeps the same session.
    const Peer& me = *mine->me.peek();
    EXPECT_EQ(me.login, "dev1");
    EXPECT_EQ(mine->peers.peek()[0].login, "dev2");
    const Presence announced{"VEXO on Studio", "Fix the build"};
    // The working text was set before dev2 came in, so this also shows that a newcomer gets the
    // presence announced earlier, with both the client name and the text.
    ASSERT_TRUE(waitFor([&] {
        auto seen = theirs->presence().find(me.session);
        return seen != theirs->presence().end() && seen->second == announced;
    })) << "the other side sees this one's presence";
    // everyone includes this person, while peers above holds only the other one: 1 + 1 = 2.
    EXPECT_EQ(mine->everyone().size(), 2u);
    // The key of a presence record is "vexo:" and the session with its hyphens taken out, so the
    // key can be worked out from the session alone.
    EXPECT_EQ(mine->records.peek().count("vexo:" + RoomConnection::compact(me.session)), 1u);
    EXPECT_EQ(RoomConnection::compact(me.session).find('-'), std::string::npos);

    mine->addNote();
    const SharedNote first = mine->notes().at(0);
    EXPECT_TRUE(std::regex_match(first.id, std::regex("shape:[0-9a-f]{20}")));
    // The first note takes the first cell of the grid, at 0, 0, and lies one above the highest
    // record. The presence records already in the room don't take up a cell.
    EXPECT_EQ(first.record["x"]->number(), 0.0);
    EXPECT_EQ(first.record["y"]->number(), 0.0);
    EXPECT_EQ(first.record["z"]->number(), 1.0);
    // Once the other side has the note, its push has surely reached the server. The count taken
    // next therefore includes it, and the later before + 1 stands for the text alone.
    ASSERT_TRUE(waitFor([&] { return theirs->notes().size() == 1; }));

    // Three keystrokes within a quarter second push once, with the last text.
    std::size_t before = pushes(1).size();
    mine->setText("h", first.id);
    mine->setText("hi", first.id);
    mine->setText("hi!", first.id);
    // The writer sees the new text at once, before the clock has moved and before anything is
    // sent. Only the push waits.
    EXPECT_EQ(mine->notes().at(0).text, "hi!");
    fixture.loop.advance(250ms);
    ASSERT_TRUE(waitFor([&] { return theirs->notes().at(0).text == "hi!"; }));
    EXPECT_EQ(pushes(1).size(), before + 1);

    // The change now goes the other way: dev2 edits a note dev1 made, found by the same id on both
    // sides.
    theirs->setColor("blue", first.id);
    ASSERT_TRUE(waitFor([&] { return mine->notes().at(0).color == "blue"; }));

    // Editing marks travel by note position.
    theirs->setEditing(first.id);
    ASSERT_TRUE(waitFor([&] { return mine->editing.peek().size() == 1; }));
    // editing maps a session to the id of the note it is in. The position that was sent has been
    // turned back into an id against this side's own notes.
    EXPECT_EQ(mine->editing.peek().begin()->second, first.id);

    // Leaving takes the presence record along; the one who stays sees the other go.
    std::string theirRecord = "vexo:" + RoomConnection::compact(theirs->me.peek()->session);
    theirs->close();
    // Leaving pushes the removal of the record first and ends the socket afterwards. The clock
    // moves on so that a delayed close can go out too.
    fixture.loop.advance(300ms);
    // Two separate effects are awaited: the person going from peers, and the record going from
    // records. Either may come first.
    ASSERT_TRUE(waitFor([&] { return mine->peers.peek().empty() && !mine->records.peek().contains(theirRecord); }));
    ASSERT_TRUE(waitFor([&] { return forgely.rooms().server().clientClose(2).has_value(); }));
    // 1000 is the WebSocket code for a normal closure, so the room is left with a proper close
    // rather than a dropped link. Connection 2 is dev2's, who joined second.
    EXPECT_EQ(forgely.rooms().server().clientClose(2)->first, 1000);
    EXPECT_EQ(logged("rooms.join").front(), "dev1/vexo-rooms#1 mode=edit");
    mine->close();
}

// Five refusals are queued, so requests 1 to 5 fail and the sixth gets a ticket. Request 1 comes
// from connect, and requests 2 to 6 follow the delays 2, 4, 8, 15 and 15, which shows the delay
// growing and then staying at 15.
TEST_F(RoomConnectionTest, ALostLinkIsRetriedAfter2_4_8_15And15SecondsWhileSignedIn) {
    for (int i = 0; i < 5; ++i)
        forgely.failNext("POST", "/repos/dev1/vexo-rooms/documents/1/room", {503, R"({"error":"busy"})"});
    auto connection = RoomConnection::make(room, scope, "VEXO on Studio");
    connection->connect();
    ASSERT_TRUE(waitFor([&] { return connection->status.peek() == Status::reconnecting("Forgely refused (503): busy"); }));
    EXPECT_EQ(logged("rooms.lost").size(), 1u);
    // On the first pass asked is 1, and on the last it is 5. That last request is the sixth, which
    // succeeds, so the pass ends on the live status instead of on another logged loss.
    for (int delay : {2, 4, 8, 15, 15}) {
        int asked = ticketRequests();
        // Stops 100 ms short of the delay and lets the loop run dry, so a retry that came early
        // would show in the count. The next 100 ms must then bring exactly one request.
        fixture.loop.advance(std::chrono::seconds(delay) - 100ms);
        fixture.loop.runUntilIdle();
        EXPECT_EQ(ticketRequests(), asked) << delay;
        fixture.loop.advance(100ms);
        ASSERT_TRUE(waitFor([&] { return ticketRequests() == asked + 1; })) << delay;
        // The attempt has to end before the clock moves again. Otherwise the next advance could
        // pass before the next retry has been timed, and the delays would no longer match.
        ASSERT_TRUE(waitFor([&] {
            return logged("rooms.lost").size() == std::size_t(asked + 1) || connection->status.peek() == Status::live();
        })) << delay;
    }
    ASSERT_TRUE(waitFor([&] { return connection->status.peek() == Status::live(); }));

    // Closed by the room: the reason and the code; a loss after "init" waits 2 seconds again.
    forgely.rooms().server().close(1, 4001, "gone");
    // The text is the room's reason with the close code in brackets: "gone" and 4001 give "gone
    // (4001)".
    ASSERT_TRUE(waitFor([&] { return connection->status.peek() == Status::reconnecting("gone (4001)"); }));
    int asked = ticketRequests();
    // The last delay was 15 seconds. Two seconds are enough here only because going live has set
    // the delays back to their start.
    fixture.loop.advance(2s);
    ASSERT_TRUE(waitFor([&] { return connection->status.peek() == Status::live(); }));
    EXPECT_EQ(ticketRequests(), asked + 1);

    // A message over 1 MiB loses the link, and it comes back after 2 seconds.
    forgely.rooms().server().sendText(2, std::string(RoomConnection::maximumMessageSize + 1, ' '));
    // One byte over the limit is the smallest message that must break the link. Just the kind of
    // status is compared, not its wording.
    ASSERT_TRUE(waitFor([&] { return connection->status.peek().kind == Status::Case::reconnecting; }));
    fixture.loop.advance(2s);
    ASSERT_TRUE(waitFor([&] { return connection->status.peek() == Status::live(); }));

    // Signed out when the link breaks: failed, and no request any more.
    account->signOut();
    // The server numbers sockets, not attempts: the refused requests opened none, so connection 1
    // is the first live link, 2 the one after the close and 3 the one after the long message.
    // Signing out comes before the drop because the account's state when the link breaks decides
    // between failed and reconnecting.
    forgely.rooms().server().drop(3);
    ASSERT_TRUE(waitFor([&] { return connection->status.peek() == Status::failed("Signed out"); }));
    asked = ticketRequests();
    // A minute is four times the longest delay, so a retry still waiting anywhere would have gone
    // out by now.
    fixture.loop.advance(60s);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(ticketRequests(), asked);
}

TEST_F(RoomConnectionTest, ClosingLeavesTheRoomTidilyAndAClosedConnectionOpensNothing) {
    auto connection = join(scope, "VEXO on Studio");
    // Key and push number are read before close, while the session is known, so that the effect of
    // closing can be told apart from what joining did.
    std::string record = "vexo:" + RoomConnection::compact(connection->me.peek()->session);
    std::int64_t pushed = connection->lastPushID();
    connection->close();
    // The removal is numbered within close itself, with no turn of the loop needed.
    EXPECT_EQ(connection->lastPushID(), pushed + 1);
    // Two pushes in the whole life of this connection: the announcement on joining and the removal
    // on closing.
    ASSERT_TRUE(waitFor([&] { return pushes(1).size() == 2; }));
    EXPECT_NE(pushes(1).back().find(record), std::string::npos);
    fixture.loop.advance(300ms);
    ASSERT_TRUE(waitFor([&] { return forgely.rooms().server().ended(1); }));
    EXPECT_EQ(forgely.rooms().server().clientClose(1)->first, 1000);
    // Ten seconds are well past the first retry delay of 2. A close asked for on this side must
    // not count as a loss, or the connection would come back by itself.
    fixture.loop.advance(10s);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(connection->status.peek(), Status::live());  // the state is left as it was
    EXPECT_TRUE(logged("rooms.lost").empty());

    // Closed before the ticket request goes: nothing is asked, nothing opened.
    auto early = RoomConnection::make(room, scope, "VEXO on Studio");
    int asked = ticketRequests();
    // No loop turn lies between the two calls, so close takes effect before the opening has asked
    // for anything.
    early->connect();
    early->close();
    // The condition is never true, so the loop runs for its full 200 ms. That gives a request made
    // by mistake the time to show up.
    fixture.loop.runUntil([] { return false; }, 200ms);
    EXPECT_EQ(ticketRequests(), asked);
    EXPECT_FALSE(early->hasSocket());

    // Closed while its ticket request is out: the ticket, once it comes, opens nothing.
    forgely.rooms().holdTickets();
    auto late = RoomConnection::make(room, scope, "VEXO on Studio");
    late->connect();
    // The result is kept and asserted later because ASSERT_TRUE leaves the test at once. This way
    // the connection is closed and the tickets are released even if the wait failed.
    bool held = waitFor([&] { return forgely.rooms().heldTickets() == 1; });
    late->close();
    forgely.rooms().releaseTickets();
    ASSERT_TRUE(held);
    // The opening task holds the connection until the ticket's answer has been handled.
    ASSERT_TRUE(waitFor([&] { return late.use_count() == 1; }));
    // asked is still the count from before early: early added nothing and late added its one
    // request.
    EXPECT_EQ(ticketRequests(), asked + 1);
    EXPECT_FALSE(late->hasSocket());
    fixture.loop.runUntil([] { return false; }, 200ms);
    EXPECT_EQ(logged("rooms.join").size(), 1u);
    // The server saw one socket in this test, the first connection's, so there is nothing under
    // number 2.
    EXPECT_TRUE(forgely.rooms().server().received(2).empty());
}

TEST_F(RoomConnectionTest, NoticesBinaryMessagesAndRejections) {
    auto connection = join(scope, "VEXO on Studio");
    // The message comes as a binary frame and is read as the same JSON a text frame would carry.
    forgely.rooms().server().sendBinary(1, R"({"t":"access","readonly":true})");
    ASSERT_TRUE(waitFor([&] { return connection->notice.peek() == "You can only watch this room now"; }));
    // The refusal carries no reason, and the notice then says "unknown" in its place.
    forgely.rooms().rejectNextPush(1, std::nullopt);
    // Puts 2 seconds between the two notices so that their 4-second lives overlap: the first would
    // end 2 seconds into the second's.
    fixture.loop.advance(2s);
    connection->addNote();
    ASSERT_TRUE(waitFor([&] { return connection->notice.peek() == "The room refused a change: unknown"; }));
    // Now the first notice would be 5 seconds old and the second is 3. If the older timer still
    // cleared whatever is shown, the second would be gone here; one more second brings it to its
    // own 4.
    fixture.loop.advance(3s);  // the first notice's timer passes; the second stays its 4 seconds
    EXPECT_EQ(connection->notice.peek(), "The room refused a change: unknown");
    fixture.loop.advance(1s);
    EXPECT_EQ(connection->notice.peek(), std::nullopt);
    EXPECT_EQ(logged("rooms.notice").size(), 2u);
    connection->close();
}

TEST_F(RoomConnectionTest, TheTicketGoesOnlyToASecureAddressWhoseCertificateNamesIt) {
    // A ws address has no encryption. It is turned down before a socket is opened, which is why
    // the server counts 0 connections below.
    forgely.rooms().overrideRoomAddress("ws://rooms.example/r");
    auto clear = RoomConnection::make(room, scope, "VEXO on Studio");
    clear->connect();
    ASSERT_TRUE(waitFor([&] { return clear->status.peek() == Status::reconnecting("The room's address isn't secure."); }));
    EXPECT_EQ(forgely.rooms().server().connections(), 0);
    // Closing stops the retries, so this connection can't turn up at the server set up next.
    clear->close();
    forgely.rooms().overrideRoomAddress(std::nullopt);

    vexo::testing::TestAuthority authority;
    auto trusted = authority.writeCertificate(scratch.path() / "authority.pem");
    // OpenSSL takes its accepted authorities from the file SSL_CERT_FILE names. Both certificates
    // below come from this test's authority, so the second can fail only by the name in it, not by
    // an unknown issuer.
    vexo::testing::ScopedEnvironment trust("SSL_CERT_FILE", trusted.string());
    forgely.rooms().serveSecurely(authority.issue({"127.0.0.1"}));
    auto secure = join(scope, "VEXO on Studio");
    EXPECT_TRUE(secure->me.peek().has_value());
    secure->close();

    // Same authority, but the certificate names another host than the one being dialled. The
    // handshake has to fail before anything is sent, so the server has received nothing.
    forgely.rooms().serveSecurely(authority.issue({"rooms.example"}));
    auto misnamed = RoomConnection::make(room, scope, "VEXO on Studio");
    misnamed->connect();
    ASSERT_TRUE(waitFor([&] { return misnamed->status.peek().kind == Status::Case::reconnecting; }));
    EXPECT_TRUE(forgely.rooms().server().received(1).empty());
    misnamed->close();
}

// The message rules with no socket: what each message does to the state.
struct RoomMessagesTest : RoomsFixture {
    // Never connected: handle is fed by hand, and each message takes effect before the call
    // returns, so these tests need no waiting.
    std::shared_ptr<RoomConnection> connection = RoomConnection::make({"o/n", 1, "VEXO \u00b7 R"}, scope, "VEXO on Studio");
    void take(const std::string& text) { connection->handle(JSON::parse(text)); }
    // The session doubles as the login. The text goes into the JSON unescaped, so sessions given
    // here must hold no quotes or backslashes.
    static std::string peer(const std::string& session, bool readonly = false) {
        return R"({"session":")" + session + R"(","actor":"x","login":")" + session + R"(","color":"#fff","readonly":)" +
               (readonly ? "true" : "false") + "}";
    }
    // The id doubles as the note's text. There is no x or y, which is enough for tests of order,
    // where only height and id count.
    static std::string note(const std::string& id, double z) {
        return R"({"id":")" + id + R"(","type":"note","z":)" + std::to_string(z) + R"(,"props":{"text":")" + id + R"("}})";
    }
    static std::string presence(const std::string& session) {
        return R"({"id":"vexo:)" + RoomConnection::compact(session) + R"(","type":"text","z":0,"props":{"vexo":{"session":")" +
               session + R"("}}})";
    }

    // Records what a read reads, as a view's body would, and is told when any of it changes.
    struct Readers final : vexo::rt::ReadTracker {
        std::vector<vexo::rt::ObservableBase*> read;
        std::vector<vexo::rt::Off> watching;
        bool told = false;
        // An observable that is read twice is listed twice and watched twice. That does no harm,
        // as both only set told and each is switched off by its own entry.
        void didRead(vexo::rt::ObservableBase& observable) override { read.push_back(&observable); }
        template <class Read>
        explicit Readers(Read reading) {
            {
                // Tracking ends with this inner block, before the subscriptions are made, so only
                // what reading itself touches is collected.
                vexo::rt::TrackReads tracking(*this);
                reading();
            }
            for (vexo::rt::ObservableBase* observable : read) watching.push_back(observable->onChange([this] { told = true; }));
        }
        // The callbacks hold this, so they must be switched off before the object goes, or the
        // next change would write into a dead one.
        ~Readers() {
            for (vexo::rt::Off& off : watching) off();
        }
    };
};

TEST_F(RoomMessagesTest, InitDiffsPeersAndCursorsFollowTheRoomsRules) {
    // The peer "d" has only a session, which makes the list invalid as a whole: "c" is dropped
    // with it. The connection still goes live, even with no self.
    take(R"({"t":"init","peers":[)" + peer("c") + R"(,{"session":"d"}],"records":{"n2":)" + note("n2", 1) + "}}");
    EXPECT_EQ(connection->status.peek(), RoomConnection::Status::live());
    EXPECT_FALSE(connection->me.peek());
    EXPECT_TRUE(connection->peers.peek().empty());  // one bad peer empties the list
    EXPECT_EQ(connection->lastPushID(), 0);         // no self: nothing announced

    // A second init replaces the records, so n2 is gone. Note "c" has no z and counts as 0, ahead
    // of "a" and "b", which tie at 7.5 and fall back on their ids. The first push announces "b";
    // the second removes the record of "a", who is neither self nor a peer.
    take(R"({"t":"init","self":)" + peer("b") + R"(,"peers":[)" + peer("c") + R"(],"records":{"a":)" + note("a", 7.5) +
         R"(,"b":)" + note("b", 7.5) + R"(,"c":{"id":"c","type":"note","props":{}},"vexo:a":)" + presence("a") +
         R"(,"vexo:b":)" + presence("b") + R"(,"m":{"id":"shape:m","type":"arrow"},"bare":{}}})");
    // Announced (an update of the record already there), then the record of "a", who is gone, pruned.
    EXPECT_EQ(connection->lastPushID(), 2);
    EXPECT_FALSE(connection->records.peek().contains("vexo:a"));
    std::vector<std::string> order;
    for (const auto& n : connection->notes()) order.push_back(n.id);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
    // The arrow "m" and the empty record "bare" are what is left once notes and presence are taken
    // away.
    EXPECT_EQ(connection->otherMarks(), 2);
    // The record that came in had no client; this connection's own announcement has filled it in.
    EXPECT_EQ(connection->presence().at("b").client, "VEXO on Studio");

    // An update is a pair of the record before and after, so the lists of one and three items are
    // passed over and "a" and "b" stay as they were. "new" is taken in although it wasn't there
    // before, and removing the absent "zz" changes nothing.
    take(R"({"t":"diff","diff":{"updated":{"a":[1],"b":[1,2,3],"new":[{},)" + note("new", 0.5) + R"(]},"removed":{"zz":{}}}})");
    EXPECT_TRUE(connection->records.peek().contains("new"));
    EXPECT_EQ(connection->notes().size(), 4u);

    // Under "added" stands the record itself, not a pair. Being presence, it doesn't shift the
    // notes, whose order is now c, new, a, b.
    take(presence("c").insert(0, R"({"t":"diff","diff":{"added":{"vexo:c":)") + "}}}");
    struct Cursor {
        std::string at;
        std::optional<std::string> marked;
    };
    // With x at -1000000, y is an index into the notes with its fraction cut off: 1.9 gives 1,
    // "new", and -0.5 gives 0, "c". 4 is one past the last of four notes, and 1e300 must be turned
    // down before it becomes an integer. The third case also shows that a bad position clears the
    // mark "c" left by the second.
    for (const auto& [at, marked] : std::initializer_list<Cursor>{
             {R"({"x":-1000000,"y":1.9})", "new"},
             {R"({"x":-1000000,"y":-0.5})", "c"},
             {R"({"x":-1000000,"y":1e300})", std::nullopt},
             {R"({"x":-1000000,"y":4})", std::nullopt},
             {R"({"x":5,"y":1})", std::nullopt},
             {"null", std::nullopt},
         }) {
        take(R"({"t":"cursor","session":"c","at":)" + at + "}");
        auto found = connection->editing.peek().find("c");
        EXPECT_EQ(found == connection->editing.peek().end() ? std::nullopt : std::optional(found->second), marked) << at;
    }
    // The position is valid, but nobody by that session is among the peers, so no mark is kept.
    take(R"({"t":"cursor","session":"nobody","at":{"x":-1000000,"y":0}})");
    EXPECT_FALSE(connection->editing.peek().contains("nobody"));

    take(R"({"t":"join","peer":)" + peer("e") + "}");
    // "c" was there already: it is taken out and put at the end, turning c, e into e, c. Were it
    // listed twice, two peers would remain after "e" leaves.
    take(R"({"t":"join","peer":)" + peer("c") + "}");
    EXPECT_EQ(connection->peers.peek().back().session, "c");
    take(R"({"t":"leave","session":"e"})");
    EXPECT_EQ(connection->peers.peek().size(), 1u);

    // None of these four may push or show a notice: a type that isn't text, no type at all, access
    // that isn't read-only, and an unknown type.
    std::int64_t pushed = connection->lastPushID();
    take(R"({"t":3})");
    take(R"({"kind":"init"})");
    take(R"({"t":"access","readonly":false})");
    take(R"({"t":"unknown"})");
    EXPECT_EQ(connection->notice.peek(), std::nullopt);
    EXPECT_EQ(connection->lastPushID(), pushed);
}

TEST_F(RoomMessagesTest, NotesFillAGridAboveTheHighestRecordAndAReadOnlyPersonAnnouncesNothing) {
    // The self is read-only, so nothing is announced. Of the two records only "n" is a note, which
    // makes the next note the second on the grid.
    take(R"({"t":"init","self":)" + peer("b", true) + R"(,"peers":[],"records":{"vexo:x":{"z":0},"n":)" + note("n", 7.5) + "}}");
    EXPECT_EQ(connection->lastPushID(), 0);
    connection->addNote();
    auto added = connection->notes().back();
    // One above the highest record, 7.5 + 1. That also makes the newest note the last in order,
    // which is why back() finds it.
    EXPECT_EQ(added.record["z"]->number(), 8.5);
    EXPECT_EQ(added.record["x"]->number(), 230.0);
    // The grid has four columns 230 apart. With "n" counted, the fifth note has index 4 and starts
    // row two at x 0, y 230; the sixth, index 5, stands at 230, 230.
    for (int i = 0; i < 3; ++i) connection->addNote();
    auto fifth = connection->notes().back();
    EXPECT_EQ(fifth.record["x"]->number(), 0.0);
    EXPECT_EQ(fifth.record["y"]->number(), 230.0);
    connection->addNote();
    auto sixth = connection->notes().back();
    EXPECT_EQ(sixth.record["x"]->number(), 230.0);
    EXPECT_EQ(sixth.record["y"]->number(), 230.0);

    // A text change on a note removed meanwhile sends nothing.
    std::int64_t pushed = connection->lastPushID();
    // The text waits for its delay and the note is removed before that ends, so when the timer
    // fires there is no record left to send.
    connection->setText("gone soon", sixth.id);
    take(R"({"t":"diff","diff":{"removed":{")" + sixth.id + R"(":{}}}})");
    fixture.loop.advance(1s);
    EXPECT_EQ(connection->lastPushID(), pushed);
    // Removing an id the room doesn't hold still sends a push.
    connection->remove("never-there");
    EXPECT_EQ(connection->lastPushID(), pushed + 1);
    connection->setWorking("Anything");
    EXPECT_EQ(connection->lastPushID(), pushed + 1);
}

// The views follow a busy room record by record; after every change they must read as a fresh
// connection reads the same records whole: notes that tie on height and id, sessions two records
// announce, records that change kind or go.
// A busy room changes presence records many times a second: the notes board must not hear of
// them, nor the people column of a note's text.
TEST_F(RoomMessagesTest, ReadersOfNotesHearNothingOfPresenceAndTheOtherWayRound) {
    // Without a self, the record of s1 is kept although no peer has that session, so there is one
    // presence to watch.
    take(R"({"t":"init","peers":[],"records":{"n1":)" + note("n1", 1) + R"(,"vexo:s1":)" + presence("s1") + "}}");
    ASSERT_EQ(connection->notes().size(), 1u);
    ASSERT_EQ(connection->presence().size(), 1u);
    auto update = [&](const std::string& key, const std::string& record) {
        take(R"({"t":"diff","diff":{"updated":{")" + key + R"(":[{},)" + record + "]}}}");
    };
    const std::string working = R"({"id":"vexo:s1","type":"text","z":0,"props":{"vexo":{"session":"s1","working":"Ship"}}})";
    {
        // The comma runs both reads in one tracker, so a change to either view would be told.
        Readers board([&] { connection->notes(), connection->otherMarks(); });
        Readers people([&] { connection->presence(); });
        update("vexo:s1", working);
        EXPECT_FALSE(board.told);
        EXPECT_TRUE(people.told);
        EXPECT_EQ(connection->presence().at("s1").working, "Ship");
    }
    {
        // Fresh readers in a block of their own: told starts as false again, and the first pair
        // has stopped listening.
        Readers board([&] { connection->notes(); });
        Readers people([&] { connection->presence(); });
        update("n1", R"({"id":"n1","type":"note","z":1,"props":{"text":"Plan"}})");
        EXPECT_TRUE(board.told);
        EXPECT_FALSE(people.told);
        EXPECT_EQ(connection->notes()[0].text, "Plan");
    }
}

TEST_F(RoomMessagesTest, ViewsKeptRecordByRecordReadAsTheRecordsReadWhole) {
    take(R"({"t":"init","peers":[],"records":{}})");
    // A fixed seed gives the same run of changes each time, so the step named by a failure can be
    // reached again.
    std::uint32_t seed = 7;
    auto next = [&](std::uint32_t below) {
        // Unsigned arithmetic wraps at 2^32 by rule. The lowest 8 bits are dropped because in such
        // a generator they repeat after very short cycles.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    // Twelve keys share three ids, three sessions and three heights, so ties between notes and
    // sessions announced by two records soon come up.
    const char* ids[] = {"a", "b", "shape:c"};
    const char* sessions[] = {"s1", "s2", "s3"};
    const double heights[] = {0, 1, 1.5};
    for (int step = 0; step < 400; ++step) {
        // The prefix says nothing about the kind of record drawn below: a note may sit under a
        // "vexo:" key, and a presence under a plain one.
        std::string key = (next(2) ? "vexo:" : "k") + std::to_string(next(6));
        JSON record;
        switch (next(4)) {
        case 0:
            record = JSON::Object{{"id", ids[next(3)]}, {"type", "note"}, {"z", heights[next(3)]},
                                  {"props", JSON::Object{{"text", "t" + std::to_string(step)}}}};
            break;
        case 1:
            record = JSON::Object{{"id", key}, {"type", "text"},
                                  {"props", JSON::Object{{"vexo", JSON::Object{{"session", sessions[next(3)]},
                                                                               {"working", std::to_string(step)}}}}}};
            break;
        case 2: record = JSON::Object{{"id", "shape:" + key}, {"type", "arrow"}}; break;
        default: break;
        }
        JSON::Object diff;
        // A record left null means a removal, perhaps of a key that isn't there. Otherwise the
        // key's presence in the records picks the form, as a room would send it.
        if (record.isNull())
            diff["removed"] = JSON::Object{{key, JSON::Object{}}};
        else if (connection->records.peek().contains(key))
            diff["updated"] = JSON::Object{{key, JSON::Array{JSON::Object{}, record}}};
        else
            diff["added"] = JSON::Object{{key, record}};
        // Copies, not references: they have to keep the old values while the change goes through.
        const auto presenceBefore = connection->presence();
        const auto notesBefore = connection->notes();
        const int marksBefore = connection->otherMarks();
        Readers presenceReaders([&] { connection->presence(); });
        Readers boardReaders([&] { connection->notes(), connection->otherMarks(); });
        connection->handle(JSON::Object{{"t", "diff"}, {"diff", std::move(diff)}});
        // A view of presence or of the board hears of every change to what it shows.
        if (connection->presence() != presenceBefore) {
            // Checked one way only: readers may be told although what they see is the same, but
            // must not miss a visible change.
            ASSERT_TRUE(presenceReaders.told) << "step " << step;
        }
        if (connection->notes() != notesBefore || connection->otherMarks() != marksBefore) {
            ASSERT_TRUE(boardReaders.told) << "step " << step;
        }
        if (next(3) == 0) continue;  // now and then two changes before a read

        auto whole = RoomConnection::make({"o/n", 1, "VEXO \u00b7 R"}, scope, "VEXO on Studio");
        // The fresh connection gets all the records at once and works its views out from nothing.
        // With no self in the message it neither announces nor prunes, so both sides go by the
        // same records.
        whole->handle(JSON::Object{{"t", "init"}, {"peers", JSON::Array{}}, {"records", JSON(connection->records.peek())}});
        ASSERT_EQ(connection->presence(), whole->presence()) << "step " << step;
        ASSERT_EQ(connection->notes(), whole->notes()) << "step " << step;
        ASSERT_EQ(connection->otherMarks(), whole->otherMarks()) << "step " << step;
    }
}

}  // namespace
}  // namespace chambers
