// The /proc readers on fixture files in a temporary folder, the home volume, the Claude Code session
// registrations, and one sample of this machine through the system sources.
#include "LoadReaders.h"
#include "Wire/LoadSampler.h"

#include "Base/Process.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace vexo::wire {
namespace {

namespace fs = std::filesystem;
using namespace loadreaders;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;

// Feeds the parsers fixed text and the readers a scratch folder laid out like /proc, then runs the
// complete set of sources through the sampler. A parse function works on text alone; its read
// counterpart takes the folder and finds the file in it, so no real process is needed. Missing or
// malformed input comes back as an empty optional, zero, an empty name or the normal level, not as
// an exception. The last test reads the real machine and therefore checks only what holds on a
// running Linux system.
TEST(ProcReaders, LoadAverages) {
    EXPECT_EQ(parseLoadAverages("0.24 0.20 0.08 1/178 7113\n"), (LoadAverages{0.24, 0.20, 0.08}));
    EXPECT_EQ(parseLoadAverages("12.5 3 0\n"), (LoadAverages{12.5, 3, 0}));
    // One bad field spoils the whole reading: too few numbers, a NaN and a negative load are all
    // refused.
    for (std::string_view garbage : {"", "abc", "1.0 2.0", "1.0 nan 2.0", "-1 2 3", "\x01\x02"}) {
        SCOPED_TRACE(garbage);
        EXPECT_EQ(parseLoadAverages(garbage), std::nullopt);
    }
    ScratchFolder proc;
    EXPECT_EQ(readLoadAverages(proc.path()), std::nullopt);
    proc.file("loadavg", "3.40 2.60 2.20 5/900 4242\n");
    EXPECT_EQ(readLoadAverages(proc.path()), (LoadAverages{3.4, 2.6, 2.2}));
}

TEST(ProcReaders, CPUTicksAndProcessorCount) {
    const std::string stat =
        "cpu  4709 10 5591 285578 239 30 221 7 0 0\n"
        "cpu0 541 0 626 35826 11 0 116 0 0 0\n"
        "cpu1 472 0 632 35923 4 0 26 0 0 0\n"
        "cpu12 472 0 632 35923 4 0 26 0 0 0\n"
        "intr 1 2 3\n"
        "cpufreq 5\n"
        "ctxt 12345\n";
    // busy: user, nice, system, irq, softirq, steal; idle: idle and iowait.
    EXPECT_EQ(parseCPUTicks(stat), (CPUTicks{4709 + 10 + 5591 + 30 + 221 + 7, 4709 + 10 + 5591 + 30 + 221 + 7 + 285578 + 239}));
    // The numbered lines are counted, not the highest number: cpu0, cpu1 and cpu12 make 3. The
    // summary line "cpu" and "cpufreq" do not count.
    EXPECT_EQ(parseProcessorCount(stat), 3);
    // Old kernels give only the first four counters.
    EXPECT_EQ(parseCPUTicks("cpu 1 2 3 4\n"), (CPUTicks{6, 10}));
    // Fewer than four counters, a single core's line in place of the summary and digits followed
    // by a letter give nothing.
    for (std::string_view garbage : {"", "cpu 1 2 3\n", "cpu0 1 2 3 4\n", "cpu a b c d\n", "cpu 1 2 3 4x\n",
                                     "intr 1 2 3 4\n"}) {
        SCOPED_TRACE(garbage);
        EXPECT_EQ(parseCPUTicks(garbage), std::nullopt);
    }
    // Zero stands for an unknown count, so a caller must not divide by it unchecked.
    EXPECT_EQ(parseProcessorCount("garbage"), 0);

    ScratchFolder proc;
    EXPECT_EQ(readCPUTicks(proc.path()), std::nullopt);
    EXPECT_EQ(readProcessorCount(proc.path()), 0);
    proc.file("stat", stat);
    EXPECT_EQ(readProcessorCount(proc.path()), 3);
}

// /proc/<pid>/stat with the given name and utime, stime.
std::string pidStat(std::int32_t pid, std::string_view name, std::uint64_t utime, std::uint64_t stime) {
    // After the name come the state and ten more numbers, which puts utime and stime in fields 14
    // and 15, where the kernel has them.
    return std::to_string(pid) + " (" + std::string(name) + ") S 1 1 1 0 -1 4194560 100 0 0 0 " + std::to_string(utime) +
           " " + std::to_string(stime) + " 0 0 20 0 1 0 100 1000 200\n";
}

TEST(ProcReaders, ProcessTicksSurviveOddNames) {
    EXPECT_EQ(parseProcessTicks(pidStat(7, "bash", 120, 30)), 150u);
    // The name may itself hold spaces and parentheses, so fields have to be counted from the last
    // ")". Counting from the first would take the "S 9 9" inside the name for the state and its
    // followers. The sum is 5 + 6.
    EXPECT_EQ(parseProcessTicks(pidStat(7, "a) (b c) S 9 9", 5, 6)), 11u);
    EXPECT_EQ(parseProcessTicks(pidStat(7, "", 1, 2)), 3u);
    // In turn: nothing, a name never closed, too few fields, a letter after the digits and a
    // negative count.
    for (std::string_view garbage : {"", "7 (bash", "7 (bash) S 1 1", "7 (x) S 1 1 1 0 -1 4 1 0 0 0 1x 2",
                                     "7 (x) S 1 1 1 0 -1 4 1 0 0 0 -1 2"}) {
        SCOPED_TRACE(garbage);
        EXPECT_EQ(parseProcessTicks(garbage), std::nullopt);
    }
}

TEST(ProcReaders, ProcessTimesFromEveryReadableProcess) {
    ScratchFolder proc;
    // A folder without any process gives no reading, not an empty map.
    EXPECT_EQ(readProcessTimes(proc.path(), 100), std::nullopt);
    proc.file("1/stat", pidStat(1, "init", 100, 50));
    proc.file("42/stat", pidStat(42, "my prog)", 3, 0));
    // From here on the entries must be skipped without spoiling the rest: an unreadable stat, a
    // missing one, a folder name that is no number, pid 0 and a plain file.
    proc.file("43/stat", "garbage");
    proc.file("44/comm", "no stat file\n");
    proc.file("self/stat", pidStat(1, "init", 100, 50));
    proc.file("0/stat", pidStat(0, "idle", 100, 50));
    proc.file("stat", "cpu 1 2 3 4\n");

    // Ticks become nanoseconds at 100 ticks a second: 150 ticks are 1.5 s and 3 ticks are 30 ms.
    EXPECT_EQ(readProcessTimes(proc.path(), 100), (ProcessTimes{{1, 1'500'000'000}, {42, 30'000'000}}));
    // A tick rate of zero cannot be converted, so there is no reading.
    EXPECT_EQ(readProcessTimes(proc.path(), 0), std::nullopt);
}

TEST(ProcReaders, ProcessNames) {
    ScratchFolder proc;
    proc.file("5/comm", "bash\n");
    // The kernel cuts comm to 15 characters, and this name has exactly 15, so it may be
    // incomplete.
    proc.file("6/comm", "very-long-progr\n");
    // The length is passed because the arguments are separated by NUL bytes, at which a plain C
    // string would end.
    proc.file("6/cmdline", std::string("/opt/tools/very-long-program-name\0--flag\0", 42));
    proc.file("7/comm", "very-long-progr\n");
    proc.file("7/cmdline", std::string("/bin/other\0", 11));
    proc.file("8/comm", "\n");
    EXPECT_EQ(readProcessName(proc.path(), 5), "bash");
    // The file name of the first argument begins with the cut name and so completes it. For pid 7
    // it is "other", which does not match, and comm stands.
    EXPECT_EQ(readProcessName(proc.path(), 6), "very-long-program-name");
    EXPECT_EQ(readProcessName(proc.path(), 7), "very-long-progr");
    // A blank name and a missing process both read as an empty string.
    EXPECT_EQ(readProcessName(proc.path(), 8), "");
    EXPECT_EQ(readProcessName(proc.path(), 9), "");
}

TEST(ProcReaders, MemoryPressurePrefersStallFigures) {
    const std::string calm = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    const std::string tight = "some avg10=12.50 avg60=3.00 avg300=1.00 total=99\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=9\n";
    const std::string stalled = "some avg10=40.00 avg60=3.00 avg300=1.00 total=99\nfull avg10=15.00 avg60=0.00 avg300=0.00 total=9\n";
    const std::string plenty = "MemTotal: 32000000 kB\nMemFree: 1000 kB\nMemAvailable: 16000000 kB\n";
    const std::string short_ = "MemTotal: 32000000 kB\nMemAvailable: 3000000 kB\n";
    const std::string scarce = "MemTotal: 32000000 kB\nMemAvailable: 1000000 kB\n";
    struct Case {
        std::string name;
        std::optional<std::string> pressure;
        std::optional<std::string> meminfo;
        int level;
    };
    // Level 1 is normal, 2 and 4 are rising pressure. Stall figures win whenever they can be read,
    // so "calm" gives 1 even with scarce memory. Otherwise the available share decides: half of
    // the total gives 1, about 9% gives 2 and about 3% gives 4. With nothing usable the level is
    // 1, so a missing file raises no alarm.
    for (const Case& c : std::vector<Case>{
             {"calm stalls", calm, scarce, 1},
             {"some stall", tight, plenty, 2},
             {"full stall", stalled, plenty, 4},
             {"no stall file, plenty", std::nullopt, plenty, 1},
             {"no stall file, short", std::nullopt, short_, 2},
             {"no stall file, scarce", std::nullopt, scarce, 4},
             {"unreadable stall file", "garbage", scarce, 4},
             {"nothing to read", std::nullopt, std::nullopt, 1},
             {"meminfo garbage", std::nullopt, "MemTotal: lots\n", 1},
         }) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files of the case before from being read.
        ScratchFolder proc;
        if (c.pressure) proc.file("pressure/memory", *c.pressure);
        if (c.meminfo) proc.file("meminfo", *c.meminfo);
        EXPECT_EQ(readMemoryPressure(proc.path()), c.level);
    }
}

TEST(ProcReaders, MemoryInUseAndSwap) {
    MemInfo info = parseMemInfo(
        "MemTotal:       32000000 kB\nMemFree:  100 kB\nMemAvailable:   12000000 kB\nSwapCached: 5 kB\n"
        "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n");
    // In use is the total less MemAvailable, not less MemFree: 32000000 - 12000000 kB, given in
    // bytes.
    EXPECT_EQ(memoryInUse(info), (MemoryInUse{20'000'000ULL * 1024, 32'000'000ULL * 1024}));
    EXPECT_EQ(swapUsed(info), 500'000ULL * 1024);

    MemInfo none = parseMemInfo("MemTotal: 1 kB\n");
    EXPECT_EQ(memoryInUse(none), std::nullopt);
    EXPECT_EQ(swapUsed(none), std::nullopt);
    // A machine without swap uses a known 0 bytes, unlike one whose swap lines are missing.
    EXPECT_EQ(swapUsed(parseMemInfo("SwapTotal: 0 kB\nSwapFree: 0 kB\n")), 0u);
    // A key is only found at the start of a line.
    EXPECT_EQ(parseMemInfo("XMemTotal: 5 kB\n").total, std::nullopt);
}

TEST(DiskCapacityReader, ReadsTheVolumeOfAFolder) {
    ScratchFolder folder;
    std::optional<DiskCapacity> capacity = readDiskCapacity(folder.path());
    ASSERT_TRUE(capacity);
    EXPECT_GT(capacity->total, 0u);
    EXPECT_LE(capacity->available, capacity->total);
    EXPECT_EQ(readDiskCapacity(folder.path() / "missing"), std::nullopt);
    // An empty path gives no reading; it does not stand for the current folder.
    EXPECT_EQ(readDiskCapacity(""), std::nullopt);
}

TEST(ClaudeSessions, RegistryFolder) {
    // An unset and an empty configuration folder both fall back to .claude in the home; with no
    // home either, the result is an empty path.
    EXPECT_EQ(sessionRegistryFolder(nullptr, "/home/u"), "/home/u/.claude/sessions");
    EXPECT_EQ(sessionRegistryFolder("", "/home/u"), "/home/u/.claude/sessions");
    EXPECT_EQ(sessionRegistryFolder("/etc/claude", "/home/u"), "/etc/claude/sessions");
    EXPECT_EQ(sessionRegistryFolder(nullptr, ""), "");
}

TEST(ClaudeSessions, CountsLiveRegistrationsAndBusyOnes) {
    ScratchFolder folder;
    folder.file("a.json", R"({"pid": 100, "status": "busy", "sessionId": "x"})");
    folder.file("b.json", R"({"pid": 101, "status": "Busy"})");
    folder.file("c.json", R"({"pid": 102})");
    folder.file("d.json", R"({"pid": 103, "status": "idle"})");
    folder.file("e.json", R"({"pid": 999, "status": "busy"})");
    folder.file("f.json", R"({"status": "busy"})");
    folder.file("g.json", R"({"pid": null, "status": "busy"})");
    folder.file("h.json", R"({"pid": "100", "status": "busy"})");
    folder.file("i.json", R"({"pid": 100.5, "status": "busy"})");
    // This is 2^32 + 100, which would turn into the live pid 100 if it were cut to 32 bits.
    folder.file("j.json", R"({"pid": 4294967396, "status": "busy"})");
    folder.file("k.json", R"({"pid": 100, "status": 1})");
    folder.file("l.json", R"([{"pid": 100}])");
    folder.file("m.json", "{not json");
    folder.file("n.JSON", R"({"pid": 100, "status": "busy"})");
    folder.file("o.txt", R"({"pid": 100, "status": "busy"})");
    folder.file("p.json", R"({"pid": 104, "status": null})");
    // A folder can carry the right extension too and must not be counted.
    fs::create_directories(folder.path() / "q.json");

    std::set<std::int32_t> live{100, 101, 102, 103, 104};
    // Liveness is passed in, so the pids need not exist; 999 plays the ended process.
    auto isLive = [&](std::int32_t pid) { return live.contains(pid); };
    // Pids 100 to 104 make the five. A missing or null status still counts as a session, but only
    // the exact text "busy" counts as busy, so "Busy" does not.
    EXPECT_EQ(countSessions(folder.path(), isLive), (SessionCount{5, 1}));
    EXPECT_EQ(countSessions(folder.path() / "missing", isLive), (SessionCount{0, 0}));
}

TEST(ClaudeSessions, LivenessBySignalZero) {
    EXPECT_TRUE(processIsLive(::getpid()));
    // To kill(), 0 and -1 mean a group of processes or all of them, not one process, so they have
    // to be turned down beforehand.
    EXPECT_FALSE(processIsLive(0));
    EXPECT_FALSE(processIsLive(-1));

    // An ended child that nobody has waited for still answers signal 0, so this also relies on
    // runProcess having collected it.
    base::RunResult ended = base::runProcess({.command = {"/bin/true", {}}});
    ASSERT_TRUE(ended.started);
    EXPECT_FALSE(processIsLive(ended.pid));
}

TEST(SystemLoadSources, SamplesAFixtureMachine) {
    ScratchFolder root;
    root.file("proc/loadavg", "20.00 10.00 5.00 1/100 42\n");
    // The four numbered lines give the 4 cores of the first reading; a load of 20 is then 5 per
    // core, which is critical.
    root.file("proc/stat", "cpu 100 0 100 800 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\ncpu2 1 1 1 1\ncpu3 1 1 1 1\n");
    root.file("proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable: 4194304 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    root.file("proc/pressure/memory", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    // The test's own pid is one that is sure to be live.
    root.file("home/.claude/sessions/one.json", "{\"pid\": " + std::to_string(::getpid()) + ", \"status\": \"busy\"}");

    // Set to empty, the variable yields to the home below, so the sessions of whoever runs the
    // test are not counted.
    ScopedEnvironment claudeHome("CLAUDE_CONFIG_DIR", "");
    MachineLoad::Sampler sampler(makeSystemLoadSources({.proc = root.path() / "proc", .home = root.path() / "home"}));
    MachineLoad load = sampler.sample();

    ASSERT_EQ(load.readings.size(), 3u);
    EXPECT_EQ(load.readings[0].detail, "load 20 on 4 cores, 10 over 5 minutes");
    EXPECT_EQ(load.readings[0].level, MachineLoad::Level::critical);
    EXPECT_EQ(load.readings[1].detail, "pressure normal, 4 of 8 GB in use");
    // The disk figures come from the volume that holds the scratch folder and vary by machine, so
    // only the kind of reading is checked.
    EXPECT_EQ(load.readings[2].resource, MachineLoad::Resource::disk);
    EXPECT_EQ(load.sessions, 1);
    EXPECT_EQ(load.busy, 1);
}

TEST(SystemLoadSources, ReadsThisMachine) {
    std::unique_ptr<LoadSources> sources = makeSystemLoadSources();
    EXPECT_TRUE(sources->loadAverages());
    EXPECT_GE(sources->activeProcessorCount(), 1);
    EXPECT_TRUE(sources->cpuTicks());
    std::optional<ProcessTimes> times = sources->processTimes();
    ASSERT_TRUE(times);
    EXPECT_TRUE(times->contains(::getpid()));
    // The name is that of the test program itself, so renaming the program means changing this
    // line.
    EXPECT_EQ(sources->processName(::getpid()), "WireTests");
    EXPECT_EQ(sources->gpuUtilization(), std::nullopt);
    EXPECT_TRUE(sources->memoryInUse());
}

}  // namespace
}  // namespace vexo::wire
