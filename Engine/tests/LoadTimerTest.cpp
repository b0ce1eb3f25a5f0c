// The load timer on injected samples and ticks: level-change logging, the current sample, the hook
// answer and the machine_load answer; and the thread ticker it runs on.
#include "Load/LoadTimer.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <deque>
#include <future>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using wire::JSON;
using wire::MachineLoad;
using Level = MachineLoad::Level;
using Resource = MachineLoad::Resource;

// Drives Load without real time or a real machine: samples come from a queue, log events go into a
// vector, and a tick happens when the test calls it. ManualTicker makes that possible by storing
// the function that Load hands to start() in a variable of the fixture. A test calls start(), sets
// a sample, ticks, and then looks at the events or at the answers built from the kept sample. The
// last two tests use the real thread ticker and wait on promises instead of sleeping.
class ManualTicker final : public LoadTicker {
public:
    // Keeps a reference, so the function it is given must outlive the ticker.
    explicit ManualTicker(std::function<void()>& tick) : tick_(tick) {}
    // Stores the function without running it, so starting takes no sample; tests rely on this when
    // they call start() while the queue is still empty.
    void start(std::function<void()> tick) override { tick_ = std::move(tick); }

private:
    std::function<void()>& tick_;
};

struct Event {
    std::string name;
    JSON::Object fields;
};

// The default detail shows up in reports as "(details)", which ToolAnswerIsTheReportAtEachLevel
// expects.
MachineLoad::Reading reading(Resource resource, Level level, std::string detail = "details") {
    return {.resource = resource, .level = level, .detail = std::move(detail)};
}

// load stays the last member: its callbacks use the members above it, which are therefore built
// before it and destroyed after it.
struct LoadTimerTest : ::testing::Test {
    std::deque<MachineLoad> samples;  // handed out one per sample, the last one repeating
    int samplesTaken = 0;
    std::vector<Event> events;
    std::function<void()> tick;
    std::shared_ptr<Load> load = std::make_shared<Load>(
        [this] {
            ++samplesTaken;
            // The queue must not be empty here, so a test calls setSample() before anything that
            // takes a sample.
            MachineLoad next = samples.front();
            if (samples.size() > 1) samples.pop_front();
            return next;
        },
        std::make_unique<ManualTicker>(tick),
        [this](std::string_view name, JSON::Object fields) { events.push_back({std::string(name), std::move(fields)}); });

    // Replaces the whole queue with one sample, which then repeats for every tick until the next
    // call.
    void setSample(std::vector<MachineLoad::Reading> readings, std::int64_t sessions = 2, std::int64_t busy = 1) {
        samples = {MachineLoad{.readings = std::move(readings), .sessions = sessions, .busy = busy}};
    }
    // Gives each level record as "cpu warning" and empties the events, so the next call sees only
    // what was logged in between. Events with other names are dropped too.
    std::vector<std::string> loggedLevels() {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.name == "machine.load")
                out.push_back(*e.fields.at("resource").asString() + " " + *e.fields.at("level").asString());
        events.clear();
        return out;
    }
};

TEST_F(LoadTimerTest, LogsLevelChangesOnly) {
    load->start();
    ASSERT_TRUE(tick);

    setSample({reading(Resource::cpu, Level::warning, "load 20 on 8 cores"), reading(Resource::memory, Level::ok)}, 3, 1);
    tick();
    // Two readings but one event: memory starts out ok, and that is not worth a record on the
    // first tick.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "machine.load");
    EXPECT_EQ(events[0].fields, (JSON::Object{{"resource", JSON("cpu")},
                                              {"level", JSON("warning")},
                                              {"detail", JSON("load 20 on 8 cores")},
                                              {"sessions", JSON(3)},
                                              {"busy", JSON(1)}}));
    events.clear();

    tick();
    EXPECT_EQ(loggedLevels(), std::vector<std::string>{});

    // Going back to ok is a change as well, so the end of a strain is logged; memory was ok before
    // and stays silent.
    setSample({reading(Resource::cpu, Level::ok), reading(Resource::memory, Level::ok)});
    tick();
    EXPECT_EQ(loggedLevels(), std::vector<std::string>{"cpu ok"});
}

TEST_F(LoadTimerTest, AppearingReadingsAreLoggedAndVanishingOnesAreNot) {
    load->start();
    setSample({reading(Resource::cpu, Level::ok), reading(Resource::memory, Level::ok)});
    tick();
    EXPECT_EQ(loggedLevels(), std::vector<std::string>{});

    // A reading that turns up after the first tick is logged even at ok, unlike the ok readings of
    // the first tick.
    setSample({reading(Resource::cpu, Level::ok), reading(Resource::gpu, Level::ok), reading(Resource::memory, Level::ok)});
    tick();
    EXPECT_EQ(loggedLevels(), std::vector<std::string>{"gpu ok"});

    setSample({reading(Resource::cpu, Level::ok), reading(Resource::memory, Level::ok)});
    tick();
    EXPECT_EQ(loggedLevels(), std::vector<std::string>{});
}

TEST_F(LoadTimerTest, FirstTickLogsEveryStrainedReading) {
    load->start();
    setSample({reading(Resource::cpu, Level::critical), reading(Resource::memory, Level::ok),
               reading(Resource::disk, Level::warning)});
    tick();
    // The records follow the order of the readings, with the ok one left out.
    EXPECT_EQ(loggedLevels(), (std::vector<std::string>{"cpu critical", "disk warning"}));
}

TEST_F(LoadTimerTest, BeforeTheFirstTickAnswersFromAFreshSampleThatIsNotKept) {
    setSample({reading(Resource::cpu, Level::warning)});
    EXPECT_EQ(load->latest(), std::nullopt);
    EXPECT_EQ(load->current().readings.size(), 1u);
    EXPECT_EQ(load->toolAnswer().level, Level::warning);
    // current() and toolAnswer() took one sample each, and latest() took none.
    EXPECT_EQ(samplesTaken, 2);
    EXPECT_EQ(load->latest(), std::nullopt);

    load->start();
    tick();
    EXPECT_TRUE(load->latest());
    load->current();
    load->hookOutput();
    // The tick took the third sample; current() and hookOutput() then answer from the one it kept.
    EXPECT_EQ(samplesTaken, 3);
}

TEST_F(LoadTimerTest, ToolAnswerIsTheReportAtEachLevel) {
    load->start();
    for (Level level : {Level::ok, Level::warning, Level::critical}) {
        SCOPED_TRACE(word(level));
        setSample({reading(Resource::cpu, level), reading(Resource::memory, Level::ok)}, 4, 2);
        tick();
        Load::ToolAnswer answer = load->toolAnswer();
        EXPECT_EQ(answer.level, level);
        // The answer is built from the kept sample, so it equals that sample's report word for
        // word.
        EXPECT_EQ(answer.text, load->latest()->report());
        EXPECT_TRUE(answer.text.starts_with("CPU: " + std::string(word(level)) + " (details)\nMemory: ok (details)\n"
                                            "Claude Code sessions on this computer: 4, 2 mid-turn\n\n"));
    }
}

TEST_F(LoadTimerTest, HookIsSilentWhenNothingIsStrained) {
    load->start();
    setSample({reading(Resource::cpu, Level::ok), reading(Resource::memory, Level::ok)});
    tick();
    // The tick may have logged level changes; clearing them leaves only what the hook itself logs.
    events.clear();
    EXPECT_EQ(load->hookOutput(), std::nullopt);
    EXPECT_TRUE(events.empty());
}

TEST_F(LoadTimerTest, HookAddsContextForAStrainedGPU) {
    load->start();
    setSample({reading(Resource::cpu, Level::ok), reading(Resource::gpu, Level::critical, "99% busy"),
               reading(Resource::memory, Level::ok)});
    tick();
    events.clear();

    std::optional<std::string> body = load->hookOutput();
    ASSERT_TRUE(body);
    MachineLoad sample = *load->latest();
    // Comparing decoded values keeps the order of the keys out of the test. There is no permission
    // decision: a critical GPU only adds context, while a critical CPU denies.
    EXPECT_EQ(JSON::decode(*body),
              JSON::object({{"hookSpecificOutput", JSON::object({{"hookEventName", "PreToolUse"},
                                                                  {"additionalContext", *sample.warning()}})}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "machine.load.hook");
    EXPECT_EQ(events[0].fields, (JSON::Object{{"decision", JSON("context")}, {"level", JSON("critical")}}));
}

TEST_F(LoadTimerTest, HookDeniesWhileCPUIsCritical) {
    load->start();
    setSample({reading(Resource::cpu, Level::critical, "load 40 on 8 cores"), reading(Resource::memory, Level::ok)});
    tick();
    events.clear();

    JSON body = JSON::decode(load->hookOutput().value());
    const JSON& inner = *body["hookSpecificOutput"];
    // Exactly three fields: the event name, the decision and its reason, so a denial carries no
    // additional context.
    EXPECT_EQ(inner.asObject()->size(), 3u);
    EXPECT_EQ(*inner["hookEventName"], JSON("PreToolUse"));
    EXPECT_EQ(*inner["permissionDecision"], JSON("deny"));
    EXPECT_TRUE(inner["permissionDecisionReason"]->asString()->starts_with(
        "VEXO held this back. This computer is under load (CPU critical: load 40 on 8 cores; 2 Claude Code sessions"));
    EXPECT_EQ(events.at(0).fields, (JSON::Object{{"decision", JSON("deny")}, {"level", JSON("critical")}}));
}

TEST(ThreadTicker, TicksAtOnceOnItsThreadAndStopsWhenDestroyed) {
    std::atomic<int> ticks = 0;
    std::promise<std::string> firstTick;
    {
        std::unique_ptr<LoadTicker> ticker = makeThreadTicker("engine.load", 5s);
        // The lambda uses ticks and firstTick by reference; both are declared outside the block
        // and so outlive the ticker.
        ticker->start([&] {
            // Only the first tick sets the promise, as setting it a second time would throw.
            if (ticks++ == 0) {
                // Linux limits a thread name to 15 characters and a terminating zero;
                // "engine.load" has 11.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                firstTick.set_value(name);
            }
        });
        std::future<std::string> ran = firstTick.get_future();
        ASSERT_EQ(ran.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(ran.get(), "engine.load");
    }
    // The next tick would be due after 5 s, but the ticker is gone by then, so the count stays at
    // one.
    EXPECT_EQ(ticks, 1);
}

TEST(ThreadTicker, LoadReleasedDuringItsOwnTickEndsCleanly) {
    // Set when the Load is destroyed, which happens on the ticker's thread as its tick lets go.
    struct Witness {
        std::shared_ptr<std::promise<void>> gone = std::make_shared<std::promise<void>>();
        ~Witness() {
            // A moved-from Witness holds no promise, so only the last holder reports the
            // destruction.
            if (gone) gone->set_value();
        }
        Witness() = default;
        Witness(Witness&& other) noexcept : gone(std::move(other.gone)) {}
    };
    auto proceed = std::make_shared<std::promise<void>>();
    auto sampling = std::make_shared<std::promise<void>>();
    Witness witness;
    // Taken before the move below, which leaves this witness without its promise.
    std::future<void> gone = witness.gone->get_future();

    // Witness and once_flag cannot be copied; holding them through shared pointers keeps the
    // lambda itself copyable.
    auto load = std::make_shared<Load>(
        [witness = std::make_shared<Witness>(std::move(witness)), proceed, sampling, once = std::make_shared<std::once_flag>()] {
            // A later tick must pass straight through, since each promise can be set, and its
            // future taken, only once.
            std::call_once(*once, [&] {
                sampling->set_value();
                proceed->get_future().wait();
            });
            return MachineLoad{};
        },
        makeThreadTicker("engine.load", 5s), [](std::string_view, JSON::Object) {});
    load->start();
    ASSERT_EQ(sampling->get_future().wait_for(10s), std::future_status::ready);
    // The order matters: the tick is known to be inside the sampler, so dropping the test's
    // reference here leaves the tick holding the last one. Letting it proceed first could have
    // ended the tick early and destroyed the Load on the test's thread instead.
    load.reset();
    proceed->set_value();
    EXPECT_EQ(gone.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace vexo::engine
