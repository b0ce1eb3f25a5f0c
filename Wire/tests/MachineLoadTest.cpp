// Grading thresholds, the report, advice and warning texts, and the JSON form of a sample.
#include "Wire/MachineLoad.h"

#include "Base/Process.h"

#include <gtest/gtest.h>

namespace vexo::wire {
namespace {

using Level = MachineLoad::Level;
using Resource = MachineLoad::Resource;
using Reading = MachineLoad::Reading;

// The expected texts are compared whole with the results of advice(), report() and warning(), so
// any rewording must be made here too. This one is expected once CPU or memory is critical, and it
// then stands alone: with CPU and disk both critical, no disk text follows it.
constexpr std::string_view overloadedText =
    "Don't start subagents, workflows, sessions, builds or test suites now; they'll slow every agent on "
    "this computer and the person using it. Do the work yourself one step at a time, stop background jobs you "
    "no longer need, and call machine_load again before adding any.";
// Expected when CPU or memory is at warning and neither is critical. GPU and disk texts may follow
// it, in that order, each after a single space.
constexpr std::string_view moderationText =
    "Run at most one or two subagents or heavy jobs at once, run builds and tests one at a time, and "
    "don't start more sessions.";
// The GPU has one text for both strained levels, unlike the disk, whose warning and critical
// levels get different texts.
constexpr std::string_view gpuText =
    "The GPU is busy: don't start GPU work (models, image generation, rendering, simulators) until it "
    "frees up.";
constexpr std::string_view lowDiskText = "Disk space is getting low: delete large output once you're done with it.";
constexpr std::string_view fullDiskText =
    "The disk is nearly full: don't write anything large (builds, traces, datasets), and delete what your "
    "work left behind.";
// Expected when no reading is above ok, which includes a sample without any readings.
constexpr std::string_view roomText =
    "There's room for more work; keep parallel work proportional to what the task needs.";

// The placeholder detail serves tests that look only at levels. Criteria, rule and top stay unset,
// which counts in comparisons: an unset list and an empty one have different JSON forms.
Reading reading(Resource resource, Level level, std::string detail = "d") {
    return Reading{.resource = resource, .level = level, .detail = std::move(detail)};
}

MachineLoad sampleOf(std::vector<Reading> readings, std::int64_t sessions = 0, std::int64_t busy = 0) {
    return MachineLoad{.readings = std::move(readings), .sessions = sessions, .busy = busy};
}

// cpuLevels grades the load ratio, then the busy share if there is one, then combines them. The
// combined level is the lower of the two, or the load's level alone when the busy share is
// missing.
TEST(MachineLoad, CPULevelsTakeTheLowerOfLoadAndBusy) {
    struct Case {
        double ratio;
        std::optional<double> busy;
        MachineLoad::CPULevels levels;
    };
    // The lines belong to the higher level: load 1.5 is already warning and 3.0 critical, busy 60
    // is warning and 85 critical. So 3.2 with 60.0 grades critical and warning, and the result is
    // warning. A high load on idle cores (3.2 with 40.0) ends as ok, and so do busy cores with
    // little load (0.5 with 99.0).
    for (const Case& c : {
             Case{1.49, std::nullopt, {Level::ok, std::nullopt, Level::ok}},
             Case{1.5, std::nullopt, {Level::warning, std::nullopt, Level::warning}},
             Case{2.0, std::nullopt, {Level::warning, std::nullopt, Level::warning}},
             Case{2.99, std::nullopt, {Level::warning, std::nullopt, Level::warning}},
             Case{3.0, std::nullopt, {Level::critical, std::nullopt, Level::critical}},
             Case{3.2, 40.0, {Level::critical, Level::ok, Level::ok}},
             Case{3.2, 85.0, {Level::critical, Level::critical, Level::critical}},
             Case{3.2, 60.0, {Level::critical, Level::warning, Level::warning}},
             Case{0.5, 99.0, {Level::ok, Level::critical, Level::ok}},
             Case{2.0, 59.9, {Level::warning, Level::ok, Level::ok}},
             Case{2.0, 84.9, {Level::warning, Level::warning, Level::warning}},
         }) {
        // In the trace, -1 marks a case without a busy share.
        SCOPED_TRACE(::testing::Message() << c.ratio << " / " << c.busy.value_or(-1));
        EXPECT_EQ(MachineLoad::cpuLevels(c.ratio, c.busy), c.levels);
    }
}

TEST(MachineLoad, GPUDiskAndMemoryThresholds) {
    // Only the first entry spells out std::pair, because the element type is deduced from it and
    // the braced entries convert to it. As with the CPU, a value on the line takes the higher
    // level: 85.0 is warning, 97.0 critical.
    for (auto [percent, level] : {std::pair{84.9, Level::ok}, {85.0, Level::warning}, {96.9, Level::warning},
                                  {97.0, Level::critical}, {0.0, Level::ok}}) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(MachineLoad::gpuLevel(percent), level);
    }

    // 2,000 GB: the byte caps (120 and 60 GB) are the lines; 500 GB: the fractions (75 and 30 GB).
    struct DiskCase {
        // Both members have the same type, so their order matters: free bytes first, then the
        // size, as in the call to diskLevel.
        std::uint64_t available, total;
        Level level;
    };
    // A line is the smaller of a share of the disk and a fixed cap. For warning the share is 15%:
    // 500 GB gives 75 GB, under the 120 GB cap, while 2,000 GB would give 300 GB, so the cap
    // holds. For critical it is 6%: 30 GB against 120 GB, the latter capped at 60 GB. Free space
    // exactly on a line still has the milder level, and one byte less tips it over.
    for (const DiskCase& c : {
             DiskCase{120'000'000'000, 2'000'000'000'000, Level::ok},
             DiskCase{119'999'999'999, 2'000'000'000'000, Level::warning},
             DiskCase{60'000'000'000, 2'000'000'000'000, Level::warning},
             DiskCase{59'999'999'999, 2'000'000'000'000, Level::critical},
             DiskCase{75'000'000'000, 500'000'000'000, Level::ok},
             DiskCase{74'999'999'999, 500'000'000'000, Level::warning},
             DiskCase{30'000'000'000, 500'000'000'000, Level::warning},
             DiskCase{29'999'999'999, 500'000'000'000, Level::critical},
             DiskCase{0, 500'000'000'000, Level::critical},
         }) {
        SCOPED_TRACE(::testing::Message() << c.available << " of " << c.total);
        EXPECT_EQ(MachineLoad::diskLevel(c.available, c.total), c.level);
    }
    // The line is a floating-point product, so it is compared with a tolerance of a few units in
    // the last place rather than bit for bit.
    EXPECT_DOUBLE_EQ(MachineLoad::diskLineBytes(MachineLoad::diskWarning, 500'000'000'000), 75e9);
    EXPECT_DOUBLE_EQ(MachineLoad::diskLineBytes(MachineLoad::diskCritical, 2'000'000'000'000), 60e9);

    // Values between or outside the named steps are graded, not refused: anything up to 1 is ok, 3
    // counts as warning like 2, and 9 as critical like 4. The L suffixes make the deduced pair
    // hold a long.
    for (auto [pressure, level] : {std::pair{-1L, Level::ok}, {0L, Level::ok}, {1L, Level::ok}, {2L, Level::warning},
                                   {3L, Level::warning}, {4L, Level::critical}, {9L, Level::critical}}) {
        SCOPED_TRACE(pressure);
        EXPECT_EQ(MachineLoad::memoryLevel(pressure), level);
    }
}

TEST(MachineLoad, LevelsAndResourcesByRawValue) {
    // The raw numbers are what the JSON form carries as "level". Numbers outside 0 to 2 give no
    // level, and fromJSON turns them down, as the malformed samples with 3 and -1 show.
    EXPECT_EQ(levelFromRaw(0), Level::ok);
    EXPECT_EQ(levelFromRaw(2), Level::critical);
    EXPECT_EQ(levelFromRaw(3), std::nullopt);
    EXPECT_EQ(levelFromRaw(-1), std::nullopt);
    // Taking the lower of two CPU levels, or the worst of all readings, relies on this order, so a
    // new level has to be placed by severity.
    EXPECT_LT(Level::ok, Level::warning);
    EXPECT_LT(Level::warning, Level::critical);
    EXPECT_EQ(word(Level::warning), "warning");
    // The lowercase key and the display name are separate: "cpu" is parsed and written in JSON,
    // while "CPU" appears in texts for people and is refused as a key.
    EXPECT_EQ(resourceFromString("memory"), Resource::memory);
    EXPECT_EQ(resourceFromString("CPU"), std::nullopt);
    EXPECT_EQ(name(Resource::gpu), "GPU");
    EXPECT_EQ(toString(Resource::disk), "disk");
}

TEST(MachineLoad, EmptySampleIsCalm) {
    MachineLoad empty;
    EXPECT_EQ(empty.level(), Level::ok);
    EXPECT_FALSE(empty.overloaded());
    EXPECT_EQ(empty.warning(), std::nullopt);
    // Without readings the report starts straight with the session line. The blank line before the
    // advice stays.
    EXPECT_EQ(empty.report(), "Claude Code sessions on this computer: 0, 0 mid-turn\n\n" + std::string(roomText));
}

TEST(MachineLoad, AdviceByLevels) {
    // The advice is an owning string because several cases join texts into a temporary, which a
    // string_view would outlive.
    struct Case {
        std::string name;
        std::vector<Reading> readings;
        bool overloaded;
        Level level;
        std::string advice;
    };
    // level() is the worst of all readings, whereas overloaded() looks only at critical CPU or
    // memory. A critical GPU or disk therefore gives level critical with overloaded false, and
    // advice about that resource alone.
    std::vector<Case> cases{
        {"all ok", {reading(Resource::cpu, Level::ok), reading(Resource::memory, Level::ok)}, false, Level::ok,
         std::string(roomText)},
        {"cpu and disk critical",
         {reading(Resource::cpu, Level::critical), reading(Resource::memory, Level::ok),
          reading(Resource::disk, Level::critical)},
         true, Level::critical, std::string(overloadedText)},
        {"memory critical", {reading(Resource::cpu, Level::ok), reading(Resource::memory, Level::critical)}, true,
         Level::critical, std::string(overloadedText)},
        {"gpu critical",
         {reading(Resource::cpu, Level::ok), reading(Resource::gpu, Level::critical),
          reading(Resource::memory, Level::ok)},
         false, Level::critical, std::string(gpuText)},
        {"cpu and memory warning", {reading(Resource::cpu, Level::warning), reading(Resource::memory, Level::warning)},
         false, Level::warning, std::string(moderationText)},
        {"gpu and disk warning",
         {reading(Resource::gpu, Level::warning), reading(Resource::disk, Level::warning)}, false, Level::warning,
         std::string(gpuText) + " " + std::string(lowDiskText)},
        {"disk critical", {reading(Resource::cpu, Level::ok), reading(Resource::disk, Level::critical)}, false,
         Level::critical, std::string(fullDiskText)},
        {"cpu warning, gpu and disk warning",
         {reading(Resource::cpu, Level::warning), reading(Resource::gpu, Level::warning),
          reading(Resource::disk, Level::warning)},
         false, Level::warning,
         std::string(moderationText) + " " + std::string(gpuText) + " " + std::string(lowDiskText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineLoad load = sampleOf(c.readings);
        EXPECT_EQ(load.overloaded(), c.overloaded);
        EXPECT_EQ(load.level(), c.level);
        EXPECT_EQ(load.advice(), c.advice);
        // Any strained reading is enough for a warning, so a sample that isn't overloaded can have
        // one too.
        EXPECT_EQ(load.warning().has_value(), c.level != Level::ok);
    }
}

TEST(MachineLoad, ReportListsReadingsSessionsAndAdvice) {
    Reading cpu = reading(Resource::cpu, Level::warning, "load 20 on 8 cores, 18 over 5 minutes, 70% busy");
    cpu.top = std::vector<std::string>{"cc1plus 98%", "ld 40%"};
    Reading memory = reading(Resource::memory, Level::ok, "pressure normal, 21 of 32 GB in use");
    Reading disk = reading(Resource::disk, Level::ok, "300 GB free of 1000 GB");
    // A list that is set but empty must leave no "busiest" part in the report, just like the
    // memory reading, whose list isn't set.
    disk.top = std::vector<std::string>{};
    MachineLoad load = sampleOf({cpu, memory, disk}, 4, 2);

    // Readings appear in the order they were given, calm ones included, and the advice comes last
    // without a final newline.
    EXPECT_EQ(load.report(),
              "CPU: warning (load 20 on 8 cores, 18 over 5 minutes, 70% busy); busiest: cc1plus 98%, ld 40%\n"
              "Memory: ok (pressure normal, 21 of 32 GB in use)\n"
              "Disk: ok (300 GB free of 1000 GB)\n"
              "Claude Code sessions on this computer: 4, 2 mid-turn\n\n" +
                  std::string(moderationText));
    // The warning is narrower than the report: only the strained CPU reading is named, without its
    // busiest processes, and the session counts move inside the parentheses.
    EXPECT_EQ(load.warning(),
              "This computer is under load (CPU warning: load 20 on 8 cores, 18 over 5 minutes, 70% busy; 4 Claude Code "
              "sessions, 2 mid-turn). " +
                  std::string(moderationText));
    // Strained readings come back whole, with the top list that the warning text leaves out.
    EXPECT_EQ(load.strained(), std::vector<Reading>{cpu});
    EXPECT_EQ(load.reading(Resource::disk), disk);
    // A resource that wasn't sampled gives no reading, which differs from one graded ok.
    EXPECT_EQ(load.reading(Resource::gpu), std::nullopt);
}

TEST(MachineLoad, WarningJoinsEveryStrainedReading) {
    // Two strained readings are joined by a semicolon in sample order, each with its own level.
    // The critical CPU picks the advice for both, and the large session count must be printed
    // without digit grouping.
    MachineLoad load = sampleOf({reading(Resource::cpu, Level::critical, "load 40 on 8 cores"),
                                 reading(Resource::memory, Level::warning, "pressure warning")},
                                12345, 0);
    EXPECT_EQ(load.warning(),
              "This computer is under load (CPU critical: load 40 on 8 cores; Memory warning: pressure warning; 12345 "
              "Claude Code sessions, 0 mid-turn). " +
                  std::string(overloadedText));
}

// The first reading sets every optional member and the second sets none, so one round trip covers
// both forms. The empty top list has to come back as an empty list, not as absent, and the
// multiplication sign checks that text beyond ASCII survives.
MachineLoad fullSample() {
    Reading cpu{
        .resource = Resource::cpu,
        .level = Level::warning,
        .detail = "load 12 on 8 cores",
        .criteria = std::vector<MachineLoad::Criterion>{{"Load average", "12 on 8", "warning 1.5×", Level::warning},
                                                        {"Cores busy", "70%", "warning 60%", Level::warning}},
        .rule = "The lower of the two",
        .top = std::vector<std::string>{},
    };
    return sampleOf({cpu, reading(Resource::disk, Level::critical, "a/b")}, 3, 1);
}

TEST(MachineLoadJSON, WritesEveryKeyInItsForm) {
    JSON json = fullSample().toJSON();
    // Comparing decoded values keeps the layout of the literal out of the test. Levels are written
    // as numbers, so warning is 1 and critical 2.
    EXPECT_EQ(json, JSON::decode(R"({
        "readings": [
          {"resource": "cpu", "level": 1, "detail": "load 12 on 8 cores",
           "criteria": [{"name": "Load average", "value": "12 on 8", "thresholds": "warning 1.5×", "level": 1},
                        {"name": "Cores busy", "value": "70%", "thresholds": "warning 60%", "level": 1}],
           "rule": "The lower of the two",
           "top": []},
          {"resource": "disk", "level": 2, "detail": "a/b"}
        ],
        "sessions": 3,
        "busy": 1})"));
    // Optional keys are left out, not written as null.
    const JSON& disk = (*json["readings"]->asArray())[1];
    // Looking up a key gives a pointer, and it is nullptr only if the key is missing. A written
    // null would give a pointer to a null value and fail here.
    EXPECT_EQ(disk["criteria"], nullptr);
    EXPECT_EQ(disk["rule"], nullptr);
    EXPECT_EQ(disk["top"], nullptr);
    // The first check reads the value as built, the second sends it through its text, so the
    // written form has to parse back to the same sample.
    EXPECT_EQ(MachineLoad::fromJSON(json), fullSample());
    EXPECT_EQ(MachineLoad::fromJSON(JSON::decode(json.data())), fullSample());
}

TEST(MachineLoadJSON, ReadingIgnoresUnknownKeysAndTakesNullAsAbsent) {
    // The unknown keys sit at both depths, "colour" in a reading and "version" in the sample. The
    // result must equal a reading whose optional members were never set, so null can't turn into
    // an empty list or string.
    MachineLoad load = MachineLoad::fromJSON(JSON::decode(R"({
        "readings": [{"resource": "gpu", "level": 0, "detail": "5% busy", "criteria": null, "rule": null,
                      "top": null, "colour": "green"}],
        "sessions": 0, "busy": 0, "version": 2})"));
    EXPECT_EQ(load, sampleOf({reading(Resource::gpu, Level::ok, "5% busy")}));
}

TEST(MachineLoadJSON, RefusesMalformedSamples) {
    const std::string good = R"({"resource": "cpu", "level": 0, "detail": "x"})";
    // Each text has a single defect, so a failing trace points at one rule: level range and type,
    // resource spelling, a missing detail, wrong types of optional members, a criterion without
    // thresholds, then the outer keys. All of them are valid JSON, so the expected exception has
    // to come from fromJSON and not from the parser.
    for (std::string_view text : {
             R"({"readings": [{"resource": "cpu", "level": 3, "detail": "x"}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": -1, "detail": "x"}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": 1.5, "detail": "x"}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": "1", "detail": "x"}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "CPU", "level": 0, "detail": "x"}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": 0}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": 0, "detail": "x", "top": "a"}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": 0, "detail": "x", "top": [1]}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": 0, "detail": "x", "rule": 5}], "sessions": 0, "busy": 0})",
             R"({"readings": [{"resource": "cpu", "level": 0, "detail": "x",
                               "criteria": [{"name": "n", "value": "v", "level": 0}]}], "sessions": 0, "busy": 0})",
             R"({"readings": [], "sessions": 0})",
             R"({"readings": [], "sessions": "0", "busy": 0})",
             R"({"readings": [], "sessions": 1.5, "busy": 0})",
             R"({"readings": {}, "sessions": 0, "busy": 0})",
             R"({"readings": [7], "sessions": 0, "busy": 0})",
             R"([])",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(MachineLoad::fromJSON(JSON::decode(text)), MachineLoadDecodingError);
    }
    // The counterpart of the refused texts: the same shape without a defect is accepted, which
    // shows that the shape itself isn't what gets them refused.
    EXPECT_NO_THROW(MachineLoad::fromJSON(JSON::decode(R"({"readings": [)" + good + R"(], "sessions": 0, "busy": 0})")));
}

TEST(MachineLoadTool, DescriptionAndInstructions) {
    const JSON& tool = MachineLoad::tool();
    EXPECT_EQ(tool["name"]->asString() ? *tool["name"]->asString() : "", "machine_load");
    // An object schema with no properties means that the tool declares no arguments.
    EXPECT_EQ(*tool["inputSchema"], JSON::object({{"type", "object"}, {"properties", JSON::object()}}));
    // This has to be an assertion that ends the test, since the next line dereferences the
    // pointer.
    ASSERT_NE(tool["description"]->asString(), nullptr);
    EXPECT_TRUE(tool["description"]->asString()->starts_with("How hard this computer is working right now: CPU, GPU,"));
    // Repeated calls return the same object, so a caller may hold on to the reference.
    EXPECT_EQ(&MachineLoad::tool(), &tool);
    EXPECT_TRUE(MachineLoad::instructions.ends_with("call machine_load and keep to what it says."));
}

// Walks hooks, PreToolUse, first entry, hooks, first hook, and checks the fixed parts on the way.
// The references point into the local JSON value, so the command is returned as a copy.
std::string hookCommand(const std::string& settings) {
    JSON json = JSON::decode(settings);
    const JSON& entry = (*json["hooks"]->operator[]("PreToolUse")->asArray())[0];
    EXPECT_EQ(*entry["matcher"], JSON("Agent|Task|Workflow"));
    const JSON& hook = (*entry["hooks"]->asArray())[0];
    EXPECT_EQ(*hook["type"], JSON("command"));
    // The hook's limit of 5 seconds is longer than curl's own limit of 2 (-m 2), so curl gives up
    // first.
    EXPECT_EQ(hook["timeout"]->asInt(), 5);
    return *hook["command"]->asString();
}

TEST(MachineLoadTool, HookSettingsQuoteTheURLForTheShell) {
    // The URL holds characters a shell would act on if they weren't quoted: an ampersand, a
    // command substitution with a space in it, a semicolon and single quotes.
    const std::string url = "http://127.0.0.1:4711/load/hook?a=1&b=$(touch x);'q'";
    std::string command = hookCommand(MachineLoad::hookSettings(url));
    // Inside single quotes only the single quote itself is special. Each one is written as four
    // characters that close the quoting, add an escaped quote and open it again; the last quote of
    // the command closes the whole word.
    EXPECT_EQ(command, "curl -sf -m 2 'http://127.0.0.1:4711/load/hook?a=1&b=$(touch x);'\\''q'\\'''");

    // A real shell reads the quoted URL back as exactly one word, unchanged.
    std::string quoted = command.substr(std::string_view("curl -sf -m 2 ").size());
    // printf repeats its format for each argument, so a URL split into two words would print two
    // bars. One bar at the very end proves a single word.
    base::RunResult run = base::runProcess({.command = {"/bin/sh", {"-c", "printf '%s|' " + quoted}}});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.outputText(), url + "|");
}

}  // namespace
}  // namespace vexo::wire
