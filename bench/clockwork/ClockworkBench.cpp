// Automations at scale, in Europe/Berlin:
//   DueWalk / BareWalk: every due time through a year of 1,000 automations (400 hourly, 400 weekly
//     on weekdays, 200 daily), by the plug-in's rules and by the same walk on bare localtime_r and
//     mktime; the first should stay within three times the second.
//   ScheduleOnTriggerEdit: an edit of one trigger among 1,000 automations, which re-arms the
//     schedule (one pass over all of them; goal: under 5 ms).
//   UnchangedUpdate: an update that changes nothing, among 1,000 automations of 30 steps (each
//     keystroke and drag step of the editor; goal: under 20 µs).

#include "Model/Automation.h"
#include "Store/AutomationStore.h"

#include "Base/LocalCalendar.h"

#include "Testing/FakeHost.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>

namespace {

using namespace vexo;
using namespace vexo::clockwork;
using namespace std::chrono_literals;

const Date start = Date{std::chrono::seconds{1767225600}};  // 2026-01-01T00:00:00Z
const Date yearLater = start + std::chrono::hours(24 * 365);

void berlin() {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
}

Node trigger(NodeKind kind, NodeValues values) { return Node::make(kind, {0, 0}, std::move(values), start); }

// 400 hourly (minutes 0 ... 59), 400 weekly on weekdays and 200 daily (times through the day).
std::vector<Automation> automations(std::size_t extraSteps = 0) {
    std::vector<Automation> list;
    for (int i = 0; i < 1000; ++i) {
        Node schedule = i < 400 ? trigger(NodeKind::hourly, {{"at", NodeValue::number(i % 60)}})
                        : i < 800
                            ? trigger(NodeKind::weekly, {{"at", NodeValue::number((i * 7) % 1440)},
                                                         {"days", NodeValue::days({2, 3, 4, 5, 6})}})
                            : trigger(NodeKind::weekly, {{"at", NodeValue::number((i * 13) % 1440)},
                                                         {"days", NodeValue::days({1, 2, 3, 4, 5, 6, 7})}});
        std::vector<Node> nodes{schedule};
        for (std::size_t step = 0; step < extraSteps; ++step)
            nodes.push_back(Node::make(NodeKind::agent, {double(step), 0}, {{"prompt", NodeValue::text("Check it")}}, start));
        list.push_back(Automation::make("Automation " + std::to_string(i), std::move(nodes), {}, start));
    }
    return list;
}

void DueWalk(benchmark::State& state) {
    berlin();
    std::vector<Automation> list = automations();
    std::int64_t found = 0;
    for (auto _ : state) {
        base::LocalZone zone;
        found = 0;
        for (const Automation& automation : list) {
            const Node& step = automation.nodes.front();
            for (std::optional<Date> due = step.due(start, zone); due && *due < yearLater; due = step.due(*due, zone))
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["dueTimes"] = static_cast<double>(found);
}
BENCHMARK(DueWalk)->Unit(benchmark::kMillisecond);

// The same walk with nothing but the C library: localtime_r to read, mktime to make.
time_t bareHourly(time_t after, int minute) {
    struct tm fields {};
    ::localtime_r(&after, &fields);
    fields.tm_min = minute;
    fields.tm_sec = 0;
    fields.tm_isdst = -1;
    time_t next = ::mktime(&fields);
    if (next <= after) {
        ::localtime_r(&after, &fields);
        fields.tm_hour += 1;
        fields.tm_min = minute;
        fields.tm_sec = 0;
        fields.tm_isdst = -1;
        next = ::mktime(&fields);
    }
    return next;
}

time_t bareWeekly(time_t after, int minuteOfDay, const NodeValue::Days& days) {
    struct tm today {};
    ::localtime_r(&after, &today);
    for (int offset = 0; offset <= 7; ++offset) {
        struct tm fields = today;
        fields.tm_mday += offset;
        fields.tm_hour = minuteOfDay / 60;
        fields.tm_min = minuteOfDay % 60;
        fields.tm_sec = 0;
        fields.tm_isdst = -1;
        time_t next = ::mktime(&fields);
        if (days.contains(fields.tm_wday + 1) && next > after) return next;
    }
    return -1;
}

void BareWalk(benchmark::State& state) {
    berlin();
    std::vector<Automation> list = automations();
    time_t from = std::chrono::system_clock::to_time_t(start);
    time_t until = std::chrono::system_clock::to_time_t(yearLater);
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const Automation& automation : list) {
            const Node& step = automation.nodes.front();
            int minute = static_cast<int>(step.number("at", 0));
            if (step.kind == NodeKind::hourly) {
                for (time_t due = bareHourly(from, minute); due < until; due = bareHourly(due, minute)) ++found;
            } else {
                const NodeValue::Days& days = *step.values.at("days").asDays();
                for (time_t due = bareWeekly(from, minute, days); due >= 0 && due < until; due = bareWeekly(due, minute, days))
                    ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["dueTimes"] = static_cast<double>(found);
}
BENCHMARK(BareWalk)->Unit(benchmark::kMillisecond);

// A store of the automations on the fake host, without a data folder (nothing is written).
struct Stage {
    testing::FakeHost::Fixture loop;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("automations");
    std::shared_ptr<AutomationStore> store;

    explicit Stage(std::size_t extraSteps) {
        berlin();
        loop.clock->setWall(start);
        AutomationStore::Makers makers;
        makers.runner = [](RunnerRequest) -> std::shared_ptr<Runner> { return nullptr; };
        store = AutomationStore::make(scope, makers);
        for (Automation& automation : automations(extraSteps)) {
            AutomationFile file = AutomationFile::of(automation);
            Automation added = store->add(file);
            added.enabled = true;
            store->update(added);
        }
        loop.loop.runUntilIdle();
    }
    ~Stage() { scope->dispose(); }
};

void ScheduleOnTriggerEdit(benchmark::State& state) {
    Stage stage(0);
    Automation edited = stage.store->list().peek().front();
    std::int64_t minute = 0;
    for (auto _ : state) {
        minute = (minute + 1) % 60;
        edited.nodes.front().values.insert_or_assign("at", NodeValue::number(minute));
        stage.store->update(edited);
    }
    state.counters["automations"] = static_cast<double>(stage.store->list().peek().size());
}
BENCHMARK(ScheduleOnTriggerEdit)->Unit(benchmark::kMillisecond);

void UnchangedUpdate(benchmark::State& state) {
    Stage stage(29);
    Automation same = stage.store->list().peek().back();
    for (auto _ : state) stage.store->update(same);
    state.counters["steps"] = static_cast<double>(same.nodes.size());
}
BENCHMARK(UnchangedUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
