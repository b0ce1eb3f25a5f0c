// The terminal core watch: decoding stream lines, applying them to the table, and following a
// real core server (events in order, reconnections, programs that cannot start, overlong lines).

#include "CoreHome.h"
#include "MXTable.h"

#include "Wire/MXWatch.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vexo::wire {
namespace {

using namespace std::chrono_literals;
// How long a wait lasts before the test gives up: no loaded machine comes near it.
constexpr std::chrono::milliseconds kGiveUp = 60s;
using testing::CoreHome;

// The failed check does not stop the test, as a fatal assertion cannot be used in a function that
// returns a value. The caller then goes on with an empty message.
MXMessage message(std::string_view line) {
    std::optional<MXMessage> decoded = MXMessage::decode(line);
    EXPECT_TRUE(decoded) << line;
    return decoded.value_or(MXMessage{});
}

// Waits for nothing and relies on each record in the table having an address. The key is copied
// out before the record is moved, since a pair builds its first member before its second.
std::map<std::string, MXTerminal> byAddress(const MXTable& table) {
    std::map<std::string, MXTerminal> records;
    for (MXTerminal& record : table.terminals(0ms)) records.emplace(*record.address, std::move(record));
    return records;
}

TEST(MXMessage, DecodesOnlyWholeLines) {
    struct Case {
        std::string_view line;
        bool decodes;
    };
    // Unknown keys and a trailing carriage return are accepted, and so is a null status. A result
    // without terminals, an event without a type, or a known field of the wrong kind makes the
    // whole line fail, so no half-read record reaches the table.
    for (const Case& c : {
             Case{R"({"result":{"terminals":[]}})", true},
             Case{"{\"result\":{\"terminals\":[]}}\r", true},
             Case{R"({"jsonrpc":"2.0","id":1,"result":{"terminals":[{"address":"@1","extra":[1]}]}})", true},
             Case{R"({"method":"event","params":{"type":"status","terminal":"@1","data":{"status":null}}})", true},
             Case{"not json", false},
             Case{R"({"result":{"pid":3}})", false},
             Case{R"({"method":"event","params":{"terminal":"@1"}})", false},
             Case{R"({"result":{"terminals":[{"address":7}]}})", false},
             Case{R"({"result":{"terminals":[{"status":5}]}})", false},
             Case{R"({"result":{"terminals":[{"status":{"kind":"x"}}]}})", false},
             Case{R"({"result":{"terminals":[{"labels":{"vexo":1}}]}})", false},
             Case{R"({"result":{"terminals":[{"foreground":{"pid":1.5}}]}})", false},
             Case{R"({"method":"event","params":{"type":"created","terminal":"@1","data":[]}})", false},
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MXMessage::decode(c.line).has_value(), c.decodes);
    }
}

TEST(MXMessage, ReadsBothFormsOfAStatus) {
    // A plain string fills only the state. An object may add the kind, message and app. Line
    // breaks inside the JSON are plain whitespace to the decoder.
    MXMessage line = message(R"({"result":{"terminals":[
        {"address":"@1","status":"working"},
        {"address":"@2","status":{"state":"blocked","kind":"permission","msg":"Allow?","app":"claude"}}]}})");
    ASSERT_EQ(line.snapshot->size(), 2u);
    EXPECT_EQ((*line.snapshot)[0].status, (TerminalStatus{"working", {}, {}, {}}));
    EXPECT_EQ((*line.snapshot)[1].status, (TerminalStatus{"blocked", "permission", "Allow?", "claude"}));
}

TEST(MXTable, AppliesSnapshotsAndEvents) {
    MXTable table;
    // The record without an address is skipped, and of the two for "@1" the later one wins, so
    // four entries leave two records.
    EXPECT_EQ(table.apply(message(R"({"result":{"terminals":[
        {"address":"@1","name":"first","state":"live"},
        {"name":"no address","state":"live"},
        {"address":"@1","name":"again","state":"live","labels":{"vexo":"s1","old":"x"},"title":"t"},
        {"address":"@2","name":"two","state":"finished"}]}})")),
              MXTable::Outcome::changed);
    auto records = byAddress(table);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records["@1"].name, "again");

    struct Step {
        std::string_view line;
        MXTable::Outcome outcome;
    };
    // The steps build on each other, so their order matters. A labels event replaces the whole
    // map, which is why "old" is gone afterwards. A status event changes only the fields it
    // carries, so the title stays. An event for the unknown "@9" reports a change but adds no
    // record. An unknown type or method gives none, and so does "missed" when it names a terminal.
    for (const Step& step : {
             Step{R"({"method":"event","params":{"type":"labels","terminal":"@1","data":{"labels":{"vexo":"s2"}}}})",
                  MXTable::Outcome::changed},
             Step{R"({"method":"event","params":{"type":"status","terminal":"@1","data":{"status":"idle","status_ms":5,"state":"lost"}}})",
                  MXTable::Outcome::changed},
             Step{R"({"method":"event","params":{"type":"restarted","terminal":"@2"}})", MXTable::Outcome::changed},
             Step{R"({"method":"event","params":{"type":"status","terminal":"@9","data":{"status":"idle"}}})",
                  MXTable::Outcome::changed},
             Step{R"({"method":"event","params":{"type":"created","terminal":"@3","data":{"name":"three","state":"live"}}})",
                  MXTable::Outcome::changed},
             Step{R"({"method":"event","params":{"type":"created","terminal":"@3","data":{"address":"@3","state":"live"}}})",
                  MXTable::Outcome::changed},
             Step{R"({"method":"event","params":{"type":"missed","terminal":"@3"}})", MXTable::Outcome::none},
             Step{R"({"method":"event","params":{"type":"renamed","terminal":"@3","data":{"name":"x"}}})",
                  MXTable::Outcome::none},
             Step{R"({"method":"note","params":{"type":"removed","terminal":"@3"}})", MXTable::Outcome::none},
         }) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(table.apply(message(step.line)), step.outcome);
    }
    records = byAddress(table);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records["@1"].labels, (std::map<std::string, std::string>{{"vexo", "s2"}}));
    EXPECT_EQ(records["@1"].status, (TerminalStatus{"idle", {}, {}, {}}));
    EXPECT_EQ(records["@1"].status_ms, 5);
    EXPECT_EQ(records["@1"].state, "lost");
    EXPECT_EQ(records["@1"].title, "t");
    // "@2" came in as finished, and the restarted event brought it back to live without carrying
    // any data.
    EXPECT_EQ(records["@2"].state, "live");
    EXPECT_FALSE(records.contains("@9"));
    EXPECT_EQ(records["@3"].name, std::nullopt) << "a second \"created\" replaces the record whole";

    EXPECT_EQ(table.apply(message(R"({"method":"event","params":{"type":"removed","terminal":"@3"}})")),
              MXTable::Outcome::changed);
    EXPECT_EQ(table.apply(message(R"({"method":"event","params":{"type":"finished","terminal":"@1"}})")),
              MXTable::Outcome::changed);
    // Without a terminal, "missed" is about the whole stream. It has its own outcome so that the
    // watch can tell that its table may be out of date.
    EXPECT_EQ(table.apply(message(R"({"method":"event","params":{"type":"missed"}})")), MXTable::Outcome::missed);
    records = byAddress(table);
    EXPECT_FALSE(records.contains("@3"));
    EXPECT_EQ(records["@1"].state, "finished");
}

TEST(MXTable, ReadersWaitForTheFirstSnapshotOnly) {
    MXTable table;
    // No snapshot has arrived, so the call waits out its 20 ms and returns an empty list.
    EXPECT_TRUE(table.terminals(20ms).empty());

    // The delay makes it likely that the reader is already waiting when the snapshot comes. The
    // check holds either way, as a snapshot that came first is returned at once.
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        table.apply(message(R"({"result":{"terminals":[{"address":"@1"}]}})"));
    });
    EXPECT_EQ(table.terminals(kGiveUp).size(), 1u) << "the snapshot wakes the waiting reader";
    // The thread uses the table by reference, so it must end before the table goes out of scope.
    writer.join();
    table.clear();
    EXPECT_TRUE(table.terminals(0ms).empty());
}

// Log lines and table changes of a watch, with bounded waits for them.
class Observer {
public:
    // The returned function keeps a pointer to this Observer, so the Observer must outlive the
    // watch. The tests declare it first for that reason.
    MXWatch::LogEvent log() {
        return [this](std::string_view name, JSON::Object fields) {
            std::lock_guard guard(mutex_);
            // The name is only a view, so it is copied before it is stored.
            logged_.emplace_back(std::string(name), std::move(fields));
            changed_.notify_all();
        };
    }

    // Call it before start(), or the first changes go by unrecorded.
    void attach(MXWatch& watch) {
        watch.setOnChange([this, &watch] {
            // The table is read before the lock is taken, so mutex_ is never held during a call
            // into the watch.
            std::vector<MXTerminal> now = watch.terminals();
            std::lock_guard guard(mutex_);
            tables_.push_back(std::move(now));
            changed_.notify_all();
        });
    }

    // Waits until `done` holds over the recorded tables and log lines.
    bool waitFor(const std::function<bool(const std::vector<std::vector<MXTerminal>>&,
                                          const std::vector<std::pair<std::string, JSON::Object>>&)>& done,
                 std::chrono::milliseconds limit = kGiveUp) {
        // The condition runs with mutex_ held, so it must use the lists it is given. Calling
        // count() or logged() from it would lock the same mutex twice.
        std::unique_lock lock(mutex_);
        // The condition is checked before the first wait, so events recorded earlier count too. At
        // the time limit the result is whatever the condition gives then.
        return changed_.wait_for(lock, limit, [&] { return done(tables_, logged_); });
    }

    std::size_t count(std::string_view event) {
        std::lock_guard guard(mutex_);
        return std::count_if(logged_.begin(), logged_.end(), [&](const auto& line) { return line.first == event; });
    }

    std::vector<std::pair<std::string, JSON::Object>> logged() {
        std::lock_guard guard(mutex_);
        return logged_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<MXTerminal>> tables_;
    std::vector<std::pair<std::string, JSON::Object>> logged_;
};

using Tables = std::vector<std::vector<MXTerminal>>;
using Lines = std::vector<std::pair<std::string, JSON::Object>>;

// Does the same as Observer::count but without locking, for use inside a waitFor condition.
std::size_t countOf(const Lines& lines, std::string_view event) {
    return std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.first == event; });
}

// One line describing the table: "name state status title" per terminal.
std::string describe(const std::vector<MXTerminal>& table) {
    std::string text;
    for (const MXTerminal& record : table) {
        // A missing name shows as "?" and other missing fields as "-", so a new terminal reads
        // "agent live - -;". An empty table gives an empty string.
        text += record.name.value_or("?") + " " + record.state.value_or("-") + " " +
                (record.status ? record.status->state : "-") + " " + record.title.value_or("-") + ";";
    }
    return text;
}

// An empty mx means the real program. The two 50 ms pauses keep reconnecting tests quick, while
// the long snapshot wait lets terminals() block until the first snapshot. The watch logs into the
// observer, which must outlive it.
MXWatch::Options options(const CoreHome& core, Observer& observer, std::string mx = {}) {
    return {.mx = mx.empty() ? CoreHome::program() : std::move(mx),
            .session = CoreHome::session,
            .label = "test.watch",
            .log = observer.log(),
            .environment = core.environment(),
            .reconnectAfterExit = 50ms,
            .retryAfterFailure = 50ms,
            .snapshotWait = kGiveUp};
}

TEST(MXWatch, FollowsTheEventsOfARealCore) {
    CoreHome core;
    ASSERT_EQ(core.run({"server", "start"}).status, 0);
    Observer observer;
    MXWatch watch(options(core, observer));
    observer.attach(watch);
    watch.start();
    // This call waits for the first snapshot. Only after it may the commands below run: otherwise
    // the agent could already be in the snapshot, and the empty first state would never be seen.
    ASSERT_TRUE(watch.terminals().empty());

    ASSERT_EQ(core.run({"start", R"({"name":"agent","argv":["sleep","60"],"labels":{"vexo":"s1","vexo-agent":"claude"}})"})
                  .status,
              0);
    // One request, two events: "status", then "title".
    ASSERT_EQ(core.run({"set", R"({"terminal":"agent","status":{"state":"working","msg":"Reading"},"title":"Fixing the parser"})"})
                  .status,
              0);
    ASSERT_EQ(core.run({"kill", "agent"}).status, 0);

    // The states in order: the first snapshot, the start, the two events of the set request, and
    // the kill, which takes the terminal out of the table.
    const std::vector<std::string> expected{
        "",
        "agent live - -;",
        "agent live working -;",
        "agent live working Fixing the parser;",
        "",
    };
    std::vector<std::string> seen;
    const bool complete = observer.waitFor([&](const Tables& tables, const Lines&) {
        // The condition runs again after each change, over all tables so far, so the list is
        // rebuilt from nothing every time.
        seen.clear();
        for (const auto& table : tables) {
            // Neighbours with the same text are merged, because a change in a field that
            // describe() leaves out would otherwise appear as a repeated state.
            if (seen.empty() || seen.back() != describe(table)) seen.push_back(describe(table));
        }
        // Uses >= so that an unexpected extra state ends the wait and shows up in the comparison
        // below, not as a timeout.
        return seen.size() >= expected.size();
    });
    EXPECT_TRUE(complete);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(observer.count("mx.watch.ended"), 0u);
}

TEST(MXWatch, ReconnectsAfterMissedEventsAndServesTheLastRecordsMeanwhile) {
    CoreHome core;
    ASSERT_EQ(core.run({"server", "start"}).status, 0);
    // Started before the watch, so this terminal arrives with the first snapshot and not as an
    // event.
    ASSERT_EQ(core.run({"start", R"({"name":"before","argv":["sleep","60"]})"}).status, 0);
    // The first connection reports, after its snapshot, that the core dropped events.
    const auto wrapper = core.root() / "mx";
    // Each run appends its first argument to "runs". mkdir succeeds only once, so only the first
    // connect takes the special branch: it passes on the real program's lines and adds a "missed"
    // event after each line with a result. Later runs replace the shell with the real program and
    // behave normally.
    testing::writeScript(wrapper, "#!/bin/sh\n"
                                  "echo \"$1\" >> '" + (core.root() / "runs").string() + "'\n"
                                  "if [ \"$1\" = connect ] && mkdir '" + (core.root() / "first").string() + "' 2>/dev/null; then\n"
                                  "  '" + CoreHome::program() + "' connect | while IFS= read -r line; do\n"
                                  "    printf '%s\\n' \"$line\"\n"
                                  "    case \"$line\" in *'\"result\"'*) echo '{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"type\":\"missed\"}}' ;; esac\n"
                                  "  done\n"
                                  "  exit 0\n"
                                  "fi\n"
                                  "exec '" + CoreHome::program() + "' \"$@\"\n");
    Observer observer;
    MXWatch watch(options(core, observer, wrapper.string()));
    observer.attach(watch);
    watch.start();

    // The added event names no terminal, so the watch gives up this connection and logs its end
    // once.
    ASSERT_TRUE(observer.waitFor([](const Tables&, const Lines& lines) { return countOf(lines, "mx.watch.ended") == 1; }));
    EXPECT_EQ(describe(watch.terminals()), "before live - -;") << "the last records stay until the next snapshot";

    // Whether this terminal reaches the watch in the second snapshot or as an event after it
    // depends on timing. The wait below accepts both.
    ASSERT_EQ(core.run({"start", R"({"name":"after","argv":["sleep","60"]})"}).status, 0);
    EXPECT_TRUE(observer.waitFor([](const Tables& tables, const Lines&) {
        return !tables.empty() && tables.back().size() == 2;
    })) << "the second connection follows the core again";
    // Two lines mean one reconnection, and that the watch ran the program with no other command.
    EXPECT_EQ(base::readTextFile(core.root() / "runs"), "connect\nconnect\n");
    EXPECT_EQ(observer.count("mx.watch.failed"), 0u);
}

TEST(MXWatch, RetriesAProgramThatCannotStartUntilItCan) {
    CoreHome core;
    Observer observer;
    const auto program = core.root() / "mx";
    MXWatch watch(options(core, observer, program.string()));
    observer.attach(watch);
    watch.start();
    // The file does not exist yet, so each start fails. Two failures show that the watch tries
    // again after the first.
    ASSERT_TRUE(observer.waitFor([](const Tables&, const Lines& lines) { return countOf(lines, "mx.watch.failed") >= 2; }));
    const auto failure = observer.logged().front();
    EXPECT_EQ(failure.first, "mx.watch.failed");
    EXPECT_EQ(*failure.second.at("error").asString(), "No such file or directory");

    // Putting a script at the same path lets the next attempt succeed. It reads the watch's
    // request, answers with one terminal, and then cat keeps the connection open until its input
    // closes.
    testing::writeScript(program, "#!/bin/sh\nread request\n"
                                  "echo '{\"id\":1,\"result\":{\"terminals\":[{\"address\":\"@1\",\"name\":\"a\",\"state\":\"live\"}]}}'\n"
                                  "exec cat >/dev/null\n");
    EXPECT_TRUE(observer.waitFor([](const Tables& tables, const Lines&) { return !tables.empty(); }));
    EXPECT_EQ(watch.live().size(), 1u);
}

TEST(MXWatch, DropsALineLongerThanItsBoundAndReadsOn) {
    CoreHome core;
    Observer observer;
    const auto program = core.root() / "mx";
    // Sends 17,000,000 letters as one line, then a normal snapshot on the next. The snapshot is
    // applied only if reading picks up again right after the long line's end.
    testing::writeScript(program, "#!/bin/sh\nread request\n"
                                  "head -c 17000000 /dev/zero | tr '\\000' a; echo\n"
                                  "echo '{\"result\":{\"terminals\":[{\"address\":\"@1\",\"state\":\"live\"}]}}'\n"
                                  "exec cat >/dev/null\n");
    MXWatch watch(options(core, observer, program.string()));
    observer.attach(watch);
    watch.start();
    EXPECT_TRUE(observer.waitFor([](const Tables& tables, const Lines&) { return !tables.empty(); }));
    EXPECT_EQ(watch.live().size(), 1u);
    // One log entry for the whole line, however many pieces it was read in.
    EXPECT_EQ(observer.count("mx.watch.overlong"), 1u);
}

}  // namespace
}  // namespace vexo::wire
