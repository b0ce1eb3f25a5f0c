// The load sampler on injected figures: busy time, busiest processes, the GPU window, disk caching
// and the texts of each reading.
#include "Wire/LoadSampler.h"

#include <gtest/gtest.h>

#include <deque>

namespace vexo::wire {
namespace {

using namespace std::chrono_literals;
using Level = MachineLoad::Level;
using Resource = MachineLoad::Resource;
using Reading = MachineLoad::Reading;

// Figures a test sets; lists are handed out one per call, the last one repeating.
struct Figures {
    std::optional<LoadAverages> averages = LoadAverages{1, 1, 1};
    int processors = 8;
    // Each entry is busy ticks, then total ticks. The single default entry repeats, so the total
    // never grows and the busy share stays unknown unless a test sets two readings.
    std::deque<std::optional<CPUTicks>> ticks{CPUTicks{0, 100}};
    std::deque<std::optional<ProcessTimes>> processes{std::nullopt};
    std::map<std::int32_t, std::string> names;
    std::deque<std::optional<double>> gpu{std::nullopt};
    int pressure = 1;
    std::optional<MemoryInUse> inUse;
    std::optional<std::uint64_t> swap;
    std::optional<DiskCapacity> disk;
    SessionCount sessions;
    // Moves only when a test adds to it, so elapsed time in these tests is exact and does not
    // depend on the machine's clock.
    std::chrono::nanoseconds uptime = 1000s;

    std::vector<std::chrono::milliseconds> sleeps;
    int diskQueries = 0;
};

// Removes the front entry only while another one follows it, which is how the last entry repeats.
// The list must hold at least one entry, since front() on an empty deque is undefined.
template <typename T>
T next(std::deque<T>& list) {
    T value = list.front();
    if (list.size() > 1) list.pop_front();
    return value;
}

// Reads the test's Figures by reference on every call, so a test can change a figure after the
// sampler is built and the next call sees it. The Figures must outlive the sampler that owns this
// object.
class FakeSources final : public LoadSources {
public:
    explicit FakeSources(Figures& figures) : f_(figures) {}
    std::optional<LoadAverages> loadAverages() override { return f_.averages; }
    int activeProcessorCount() override { return f_.processors; }
    std::optional<CPUTicks> cpuTicks() override { return next(f_.ticks); }
    std::optional<ProcessTimes> processTimes() override { return next(f_.processes); }
    // operator[] adds an empty name for a pid the test did not list, so an unlisted process looks
    // like one whose name is empty.
    std::string processName(std::int32_t pid) override { return f_.names[pid]; }
    std::optional<double> gpuUtilization() override { return next(f_.gpu); }
    int memoryPressure() override { return f_.pressure; }
    std::optional<MemoryInUse> memoryInUse() override { return f_.inUse; }
    std::optional<std::uint64_t> swapUsed() override { return f_.swap; }
    std::optional<DiskCapacity> diskCapacity() override {
        ++f_.diskQueries;
        return f_.disk;
    }
    SessionCount sessions() override { return f_.sessions; }
    std::chrono::nanoseconds uptime() override { return f_.uptime; }
    // Records the wait and returns at once. It leaves uptime alone, so a sleep does not count as
    // elapsed time here.
    void sleep(std::chrono::milliseconds duration) override { f_.sleeps.push_back(duration); }

private:
    Figures& f_;
};

// The order of the members matters: figures is built before the sampler whose sources refer to it,
// and destroyed after it.
struct SamplerTest : ::testing::Test {
    Figures figures;
    MachineLoad::Sampler sampler{std::make_unique<FakeSources>(figures)};
};

// Throws, and so fails the test, when the reading has no criteria or the index is out of range.
// The reference points into the reading, which must stay alive while it is used.
const MachineLoad::Criterion& criterion(const Reading& reading, std::size_t index) {
    return reading.criteria.value().at(index);
}

TEST(LoadSamplerTexts, CPUReadingOfTheWorkedExample) {
    // 3.4 / 10 is 0.34, shown as 0.3×, below the 1.5× warning; 45% is below 60%. Both criteria are
    // ok, and so is the reading. The averages are rounded to whole numbers in the texts: 3.4 and
    // 2.6 both become 3, and 2.2 becomes 2.
    Reading cpu = MachineLoad::Sampler::cpuReading({3.4, 2.6, 2.2}, 10, 45.0, std::nullopt);
    EXPECT_EQ(cpu.resource, Resource::cpu);
    EXPECT_EQ(cpu.level, Level::ok);
    EXPECT_EQ(cpu.detail, "load 3 on 10 cores, 3 over 5 minutes, 45% busy");
    EXPECT_EQ(criterion(cpu, 0), (MachineLoad::Criterion{"Load average",
                                                          "3 on 10 cores (0.3×); 3 over 5 min, 2 over 15",
                                                          "warning 1.5×, critical 3×", Level::ok}));
    EXPECT_EQ(criterion(cpu, 1), (MachineLoad::Criterion{"Cores busy", "45%", "warning 60%, critical 85%", Level::ok}));
    EXPECT_EQ(cpu.rule,
              "The lower of the two: a long queue with idle cores is bursts of short work, not a computer out of CPU.");
    EXPECT_EQ(cpu.top, std::nullopt);
}

TEST(LoadSamplerTexts, CPUBusyUnknownFollowsTheLoad) {
    // 16 / 8 is 2×, between the 1.5× and 3× bounds, so a warning. With the busy share unknown,
    // that criterion takes the load's level; otherwise the lower of the two could not be a
    // warning.
    Reading cpu = MachineLoad::Sampler::cpuReading({16, 12, 8}, 8, std::nullopt, std::vector<std::string>{});
    EXPECT_EQ(cpu.level, Level::warning);
    EXPECT_EQ(cpu.detail, "load 16 on 8 cores, 12 over 5 minutes");
    EXPECT_EQ(criterion(cpu, 0).value, "16 on 8 cores (2×); 12 over 5 min, 8 over 15");
    EXPECT_EQ(criterion(cpu, 1).value, "unknown");
    EXPECT_EQ(criterion(cpu, 1).level, Level::warning);
    // An empty list is kept apart from no list: empty means processes were compared and none stood
    // out, nullopt means there was no comparison.
    EXPECT_EQ(cpu.top, std::vector<std::string>{});
}

TEST(LoadSamplerTexts, CPUReadingWithNoProcessorCountDoesNotDivideByZero) {
    // A processor count of 0 is taken as 1, so the ratio is 2 / 1 and the text names 1 core.
    Reading cpu = MachineLoad::Sampler::cpuReading({2, 1, 1}, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(criterion(cpu, 0).value, "2 on 1 cores (2×); 1 over 5 min, 1 over 15");
}

TEST(LoadSamplerTexts, RatioTextKeepsOneDecimal) {
    // Rounding comes before the trailing ".0" is dropped, so 0.96 becomes 1.0 and then "1×". 12.25
    // is exact in binary, a true tie, and goes to the even digit: 12.2.
    for (auto [ratio, text] : {std::pair{0.94, "0.9×"}, {1.0, "1×"}, {1.5, "1.5×"}, {3.0, "3×"}, {0.96, "1×"},
                               {0.34, "0.3×"}, {12.25, "12.2×"}, {0.0, "0×"}}) {
        SCOPED_TRACE(ratio);
        EXPECT_EQ(ratioText(ratio), text);
    }
}

TEST(LoadSamplerTexts, MemoryGPUAndDiskTexts) {
    constexpr std::uint64_t gib = 1ULL << 30;
    // Memory is counted in units of 2^30 bytes: 21 and a third shows as 21. Swap of 0 adds nothing
    // to the text, while the 3 units in the next case do.
    Reading memory = MachineLoad::Sampler::memoryReading(1, MemoryInUse{21 * gib + gib / 3, 32 * gib}, 0);
    EXPECT_EQ(memory.level, Level::ok);
    EXPECT_EQ(memory.detail, "pressure normal, 21 of 32 GB in use");
    EXPECT_EQ(criterion(memory, 0), (MachineLoad::Criterion{"Memory pressure", memory.detail,
                                                             "the kernel's own level, from its memory stall figures",
                                                             Level::ok}));
    Reading squeezed = MachineLoad::Sampler::memoryReading(4, std::nullopt, 3 * gib);
    EXPECT_EQ(squeezed.level, Level::critical);
    EXPECT_EQ(squeezed.detail, "pressure critical, 3 GB swapped");
    // Level 3 reads as a warning, between 1 for normal and 4 for critical. Figures that are absent
    // are left out of the text.
    EXPECT_EQ(MachineLoad::Sampler::memoryReading(3, std::nullopt, std::nullopt).detail, "pressure warning");

    // The level comes from the percentage, 85.5 against a bound of 85, and the text rounds it to
    // 86. The second argument is only the sample count named in the text.
    Reading gpu = MachineLoad::Sampler::gpuReading(85.5, 3);
    EXPECT_EQ(gpu.level, Level::warning);
    EXPECT_EQ(gpu.detail, "86% busy");
    EXPECT_EQ(criterion(gpu, 0), (MachineLoad::Criterion{"GPU busy", "86%, averaged over the last 3 samples",
                                                          "warning 85%, critical 97%", Level::warning}));

    // Disk sizes are counted in units of 10^9 bytes, unlike memory. On this disk the bounds are 75
    // and 30 GB, so 70.4 GB free is a warning.
    std::optional<Reading> disk = MachineLoad::Sampler::diskReading(DiskCapacity{70'400'000'000, 500'100'000'000});
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->level, Level::warning);
    EXPECT_EQ(disk->detail, "70 GB free of 500 GB");
    EXPECT_EQ(criterion(*disk, 0), (MachineLoad::Criterion{"Free space", "70 GB of 500 GB",
                                                            "warning below 75 GB, critical below 30 GB",
                                                            Level::warning}));
    // The bounds do not keep growing with the disk: the proportions of the 500 GB case would give
    // 300 and 120 GB on 2 TB, but the bounds stop at 120 and 60.
    EXPECT_EQ(MachineLoad::Sampler::diskReading(DiskCapacity{1, 2'000'000'000'000})->criteria->front().thresholds,
              "warning below 120 GB, critical below 60 GB");
    // A capacity of zero gives no reading at all, the same as a disk that could not be measured.
    EXPECT_EQ(MachineLoad::Sampler::diskReading(DiskCapacity{0, 0}), std::nullopt);
    EXPECT_EQ(MachineLoad::Sampler::diskReading(std::nullopt), std::nullopt);
}

TEST_F(SamplerTest, FirstSampleMeasuresAQuarterSecondAndHasNoTop) {
    // The first sample has no earlier ticks to compare with, so it reads them twice around a short
    // sleep: (145 - 100) / (1100 - 1000) is 45%.
    figures.ticks = {CPUTicks{100, 1000}, CPUTicks{145, 1100}};
    figures.processes = {ProcessTimes{{1, 10}}};
    figures.gpu = {40.0};
    figures.disk = DiskCapacity{400'000'000'000, 1'000'000'000'000};
    figures.sessions = {3, 1};

    MachineLoad load = sampler.sample();
    EXPECT_EQ(figures.sleeps, std::vector<std::chrono::milliseconds>{250ms});
    ASSERT_EQ(load.readings.size(), 4u);
    EXPECT_EQ(load.readings[0].resource, Resource::cpu);
    EXPECT_EQ(load.readings[1].resource, Resource::gpu);
    EXPECT_EQ(load.readings[2].resource, Resource::memory);
    EXPECT_EQ(load.readings[3].resource, Resource::disk);
    EXPECT_EQ(criterion(load.readings[0], 1).value, "45%");
    // Process times have only been read once at this point, and a share needs two snapshots, so
    // there is no list yet.
    EXPECT_EQ(load.readings[0].top, std::nullopt);
    EXPECT_EQ(criterion(load.readings[1], 0).value, "40%, averaged over the last 1 samples");
    EXPECT_EQ(load.sessions, 3);
    EXPECT_EQ(load.busy, 1);
}

TEST_F(SamplerTest, ReadingsLeaveOutAbsentGPUAndDisk) {
    // The default figures have neither GPU nor disk. Memory still gets a reading, because the
    // pressure level alone is enough for one.
    MachineLoad load = sampler.sample();
    ASSERT_EQ(load.readings.size(), 2u);
    EXPECT_EQ(load.readings[0].resource, Resource::cpu);
    EXPECT_EQ(load.readings[1].resource, Resource::memory);
}

TEST_F(SamplerTest, LaterBusyPercentMeasuresSinceThePreviousCall) {
    // The first call uses two entries, 10 of 100 ticks. The second call uses one and compares it
    // with the last: (40 - 10) / (200 - 100) is 30%, with no further sleep.
    figures.ticks = {CPUTicks{0, 0}, CPUTicks{10, 100}, CPUTicks{40, 200}};
    EXPECT_DOUBLE_EQ(sampler.busyPercent().value(), 10);
    EXPECT_DOUBLE_EQ(sampler.busyPercent().value(), 30);
    EXPECT_EQ(figures.sleeps.size(), 1u);
}

TEST_F(SamplerTest, BusyPercentUnknownWhenTicksFailOrStandStill) {
    struct Case {
        std::string name;
        std::deque<std::optional<CPUTicks>> ticks;
    };
    for (Case& c : std::vector<Case>{
             {"first reading failed", {std::nullopt, CPUTicks{10, 100}}},
             {"second reading failed", {CPUTicks{10, 100}, std::nullopt}},
             {"total did not grow", {CPUTicks{10, 100}, CPUTicks{10, 100}}},
             {"busy fell", {CPUTicks{50, 100}, CPUTicks{20, 200}}},
         }) {
        SCOPED_TRACE(c.name);
        // Each case needs its own sampler, because a sampler remembers its last ticks and would
        // carry them into the next case.
        Figures f;
        f.ticks = c.ticks;
        MachineLoad::Sampler s(std::make_unique<FakeSources>(f));
        EXPECT_EQ(s.busyPercent(), std::nullopt);
    }
    // A share past the whole (idle counters stepping back) stays at 100.
    figures.ticks = {CPUTicks{0, 100}, CPUTicks{150, 200}};
    EXPECT_DOUBLE_EQ(sampler.busyPercent().value(), 100);
}

TEST_F(SamplerTest, BusiestListsTheTopFiveAboveOnePercent) {
    // Process times are in nanoseconds, so this is one millisecond: 4000 of them within one second
    // is 400%, four cores' worth.
    constexpr std::uint64_t ms = 1'000'000;
    ProcessTimes before{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 500 * ms}, {8, 0}, {9, 0}};
    // Over one second: 400%, 90%, 50%, 30%, 20%, 10%; pid 7 did not grow; pid 10 is new.
    ProcessTimes after{{1, 4000 * ms}, {2, 900 * ms}, {3, 500 * ms}, {4, 300 * ms}, {5, 200 * ms},
                       {6, 100 * ms},  {7, 500 * ms}, {8, 0},        {10, 990 * ms}};
    figures.processes = {before, after};
    figures.names = {{1, "clang"}, {2, "node"}, {3, ""}, {4, "git"}, {5, "ld"}, {6, "make"}};

    // The first call only stores the snapshot that the next one is measured against.
    EXPECT_EQ(sampler.busiest(), std::nullopt);
    figures.uptime += 1s;
    // "make" at 10% is sixth and is cut. Pid 10 would be second at 99%, but it has no earlier time
    // to subtract, so it is left out. Pid 3 has an empty name and is shown by its number.
    EXPECT_EQ(sampler.busiest(), (std::vector<std::string>{"clang 400%", "node 90%", "pid 3 50%", "git 30%", "ld 20%"}));
}

TEST_F(SamplerTest, BusiestDropsTheFifthUnderOnePercent) {
    constexpr std::uint64_t ms = 1'000'000;
    // Pid 5 used 6 ms of one second, 0.6%. It would round to 1% in the text, so the limit has to
    // be applied before rounding.
    figures.processes = {ProcessTimes{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
                         ProcessTimes{{1, 500 * ms}, {2, 400 * ms}, {3, 300 * ms}, {4, 200 * ms}, {5, 6 * ms}}};
    figures.names = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}};
    sampler.busiest();
    figures.uptime += 1s;
    EXPECT_EQ(sampler.busiest(), (std::vector<std::string>{"a 50%", "b 40%", "c 30%", "d 20%"}));
}

TEST_F(SamplerTest, BusiestKeepsItsSnapshotWhenTheListFails) {
    constexpr std::uint64_t ms = 1'000'000;
    // The second call gets no list and the third an empty one, and both count as failures. If the
    // empty list were stored, pid 1 would look new in the fourth call and be left out.
    figures.processes = {ProcessTimes{{1, 0}}, std::nullopt, ProcessTimes{}, ProcessTimes{{1, 1000 * ms}}};
    figures.names = {{1, "a"}};
    sampler.busiest();
    figures.uptime += 1s;
    EXPECT_EQ(sampler.busiest(), std::nullopt);
    EXPECT_EQ(sampler.busiest(), std::nullopt);
    figures.uptime += 1s;
    // Measured against the first snapshot, two seconds back.
    EXPECT_EQ(sampler.busiest(), std::vector<std::string>{"a 50%"});
}

TEST_F(SamplerTest, BusiestNeedsTimeToHavePassed) {
    // The uptime does not move between the two calls, so there is no interval to divide the growth
    // by.
    figures.processes = {ProcessTimes{{1, 0}}, ProcessTimes{{1, 1'000'000'000}}};
    sampler.busiest();
    EXPECT_EQ(sampler.busiest(), std::nullopt);
}

TEST_F(SamplerTest, GPUWindowAveragesTheLastSix) {
    // The seventh window holds one 100 and five 80s: 500 / 6 is 83.3. The eighth holds only 80s.
    figures.gpu = {100.0, 100.0, 80.0, 80.0, 80.0, 80.0, 80.0, 80.0};
    for (int i = 0; i < 6; ++i) sampler.gpuReading();
    std::optional<Reading> seventh = sampler.gpuReading();
    ASSERT_TRUE(seventh);
    EXPECT_EQ(criterion(*seventh, 0).value, "83%, averaged over the last 6 samples");
    std::optional<Reading> eighth = sampler.gpuReading();
    EXPECT_EQ(criterion(*eighth, 0).value, "80%, averaged over the last 6 samples");

    // No figure: no reading, and the window is left as it was.
    figures.gpu = {std::nullopt, 20.0};
    EXPECT_EQ(sampler.gpuReading(), std::nullopt);
    // The window is now five 80s and one 20, 420 / 6 = 70. A missing figure stored as 0 would have
    // given 340 / 6, about 57.
    EXPECT_EQ(criterion(*sampler.gpuReading(), 0).value, "70%, averaged over the last 6 samples");
}

TEST_F(SamplerTest, DiskIsMeasuredAtMostOnceAMinute) {
    figures.disk = DiskCapacity{500'000'000'000, 1'000'000'000'000};
    EXPECT_EQ(sampler.sample().readings.back().resource, Resource::disk);
    figures.uptime += 59s;
    figures.disk = DiskCapacity{10'000'000'000, 1'000'000'000'000};
    // The free space is already down to 10 GB, but 59 seconds after the first measurement the
    // stored reading still answers.
    EXPECT_EQ(sampler.sample().readings.back().level, Level::ok);
    EXPECT_EQ(figures.diskQueries, 1);
    // Exactly 60 seconds after the first measurement the disk is asked again, so the limit itself
    // counts as expired.
    figures.uptime += 1s;
    EXPECT_EQ(sampler.sample().readings.back().level, Level::critical);
    EXPECT_EQ(figures.diskQueries, 2);
}

TEST_F(SamplerTest, MissingDiskIsNotRetriedWithinAMinute) {
    EXPECT_EQ(sampler.sample().readings.back().resource, Resource::memory);
    // The disk appears now, but the earlier failure is remembered like a result, so it is seen
    // only once 60 seconds have passed.
    figures.disk = DiskCapacity{500'000'000'000, 1'000'000'000'000};
    figures.uptime += 30s;
    EXPECT_EQ(sampler.sample().readings.back().resource, Resource::memory);
    figures.uptime += 30s;
    EXPECT_EQ(sampler.sample().readings.back().resource, Resource::disk);
    EXPECT_EQ(figures.diskQueries, 2);
}

TEST_F(SamplerTest, UnreadableLoadAveragesCountAsZero) {
    // The default ticks stand still, so the busy share is unknown too and the level follows a load
    // of 0.
    figures.averages = std::nullopt;
    Reading cpu = sampler.cpuReading();
    EXPECT_EQ(criterion(cpu, 0).value, "0 on 8 cores (0×); 0 over 5 min, 0 over 15");
    EXPECT_EQ(cpu.level, Level::ok);
}

}  // namespace
}  // namespace vexo::wire
