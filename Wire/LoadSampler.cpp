// The load sampler: takes measurements, keeps the state between samples and grades the figures.
#include "Wire/LoadSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <numeric>

namespace vexo::wire {

namespace {

using Level = MachineLoad::Level;
using Reading = MachineLoad::Reading;
using Criterion = MachineLoad::Criterion;

// Disk sizes are divided by the decimal unit and memory sizes by the binary one, although the
// texts say "GB" for both.
constexpr double gigabyte = 1e9;
constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;

constexpr std::string_view cpuRule =
    "The lower of the two: a long queue with idle cores is bursts of short work, not a computer out of CPU.";

// Whole numbers in texts: nearest, halves away from zero, plain digits.
std::string whole(double value) {
    // Rounding infinity or NaN to an integer has no defined value, so these get a word instead.
    // Otherwise 2.5 gives "3" and -2.5 gives "-3".
    if (!std::isfinite(value)) return "unknown";
    return std::to_string(std::llround(value));
}

std::string percent(double value) { return whole(value) + "%"; }

// The decimal separator of the user's number format, from the locale the environment names.
std::string decimalSeparator() {
    const char* name = nullptr;
    // The first variable that is set and not empty wins, in the order in which the C library
    // itself looks for the numeric locale.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    if (!name) return ".";
    // A locale object of its own leaves the process-wide locale alone, which other threads may be
    // using. A name the system does not know falls back to a point.
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return ".";
    // The text is copied into a string before freelocale(), because the returned pointer belongs
    // to the locale.
    std::string separator = nl_langinfo_l(RADIXCHAR, locale);
    freelocale(locale);
    return separator.empty() ? "." : separator;
}

}  // namespace

std::string ratioText(double ratio) {
    if (!std::isfinite(ratio)) return "unknown×";
    // Tenths rounded half to even, as the platform's decimal formatter rounds.
    long long tenths = std::llrint(ratio * 10);
    // The sign is written separately because the integer division loses it: -0.5 is -5 tenths,
    // whose whole part is 0.
    std::string text = (tenths < 0 ? "-" : "") + std::to_string(std::llabs(tenths) / 10);
    if (long long fraction = std::llabs(tenths) % 10; fraction != 0) text += decimalSeparator() + std::to_string(fraction);
    return text + "×";
}

MachineLoad::Sampler::Sampler(std::unique_ptr<LoadSources> sources) : sources_(std::move(sources)) {}

// Takes the measurements one after another and then lists them as CPU, GPU, memory, disk. A GPU or
// disk without figures is left out, while CPU and memory are always listed. The first call takes
// longer, since busyPercent() has to sleep between two tick readings.
MachineLoad MachineLoad::Sampler::sample() {
    Reading cpu = cpuReading();
    Reading mem = memory();
    std::optional<Reading> gpu = gpuReading();
    std::optional<Reading> diskNow = cachedDisk();
    SessionCount counted = sessions();

    MachineLoad load;
    load.readings.push_back(std::move(cpu));
    if (gpu) load.readings.push_back(std::move(*gpu));
    load.readings.push_back(std::move(mem));
    if (diskNow) load.readings.push_back(std::move(*diskNow));
    load.sessions = counted.count;
    load.busy = counted.busy;
    return load;
}

MachineLoad::Reading MachineLoad::Sampler::cpuReading() {
    // Missing load averages count as default ones, so the CPU reading is still made.
    LoadAverages averages = sources_->loadAverages().value_or(LoadAverages{});
    int processors = sources_->activeProcessorCount();
    std::optional<double> busy = busyPercent();
    return cpuReading(averages, processors, busy, busiest());
}

MachineLoad::Reading MachineLoad::Sampler::cpuReading(LoadAverages averages, int processors, std::optional<double> busy,
                                                      std::optional<std::vector<std::string>> top) {
    // At least one processor keeps the ratio below from dividing by zero. A load of 12 on 8 cores
    // gives 1.5.
    processors = std::max(processors, 1);
    double ratio = averages.one / processors;
    CPULevels levels = cpuLevels(ratio, busy);
    std::string cores = std::to_string(processors);

    Criterion load{
        .name = "Load average",
        .value = whole(averages.one) + " on " + cores + " cores (" + ratioText(ratio) + "); " + whole(averages.five) +
                 " over 5 min, " + whole(averages.fifteen) + " over 15",
        .thresholds = "warning " + ratioText(cpuWarning) + ", critical " + ratioText(cpuCritical),
        .level = levels.load,
    };
    // Without a busy share this criterion says "unknown" and takes the level of the load average,
    // so it adds no grade of its own.
    Criterion coresBusy{
        .name = "Cores busy",
        .value = busy ? percent(*busy) : "unknown",
        .thresholds = "warning " + whole(cpuBusyWarning) + "%, critical " + whole(cpuBusyCritical) + "%",
        .level = levels.busy.value_or(levels.load),
    };
    std::string detail = "load " + whole(averages.one) + " on " + cores + " cores, " + whole(averages.five) +
                         " over 5 minutes";
    if (busy) detail += ", " + percent(*busy) + " busy";

    return Reading{
        .resource = Resource::cpu,
        .level = levels.combined,
        .detail = std::move(detail),
        .criteria = std::vector<Criterion>{std::move(load), std::move(coresBusy)},
        .rule = std::string(cpuRule),
        .top = std::move(top),
    };
}

// The busy share comes from the difference between two tick readings. Normally the earlier one is
// left from the previous sample; when there is none, one is taken here and the sleep gives the
// counters time to advance. The lock is held just for the copies, not during the sleep or the
// readings.
std::optional<double> MachineLoad::Sampler::busyPercent() {
    std::optional<CPUTicks> earlier;
    {
        std::lock_guard guard(lock_);
        earlier = ticks_;
    }
    if (!earlier) {
        earlier = sources_->cpuTicks();
        sources_->sleep(firstBusyInterval);
    }
    std::optional<CPUTicks> now = sources_->cpuTicks();
    // A failed reading leaves ticks_ as it was, so the next sample measures over the longer span.
    if (!now) return std::nullopt;
    {
        std::lock_guard guard(lock_);
        ticks_ = now;
    }
    // A total that stood still would divide by zero, and a busy count that went back gives no
    // usable share. From busy 100 of 1000 to 160 of 1200, the share is 60 / 200, or 30 percent.
    // The new ticks are already stored, so the next sample starts from them.
    if (!earlier || now->total <= earlier->total || now->busy < earlier->busy) return std::nullopt;
    double share = static_cast<double>(now->busy - earlier->busy) / static_cast<double>(now->total - earlier->total);
    // Idle counters of some kernels step backwards, which could push the share past the whole.
    return std::min(share, 1.0) * 100;
}

// Ranks processes by the CPU time they used since the previous call. No value means that no
// comparison was possible; an empty list means that no listed process reached 1 percent.
std::optional<std::vector<std::string>> MachineLoad::Sampler::busiest() {
    std::optional<ProcessTimes> times = sources_->processTimes();
    if (!times || times->empty()) return std::nullopt;
    std::chrono::nanoseconds now = sources_->uptime();

    std::optional<ProcessSnapshot> previous;
    {
        // The old snapshot is taken out and the new one put in under one lock, so two calls cannot
        // compare against the same earlier snapshot.
        std::lock_guard guard(lock_);
        previous = std::move(processes_);
        processes_ = ProcessSnapshot{now, *times};
    }
    // The first call ends here, having just stored its snapshot for the next one to compare with.
    if (!previous || previous->at >= now) return std::nullopt;

    auto interval = static_cast<double>((now - previous->at).count());
    std::vector<std::pair<std::int32_t, double>> shares;
    for (const auto& [pid, ns] : *times) {
        auto before = previous->ns.find(pid);
        // A process that is new since the snapshot has no starting point. One whose time did not
        // grow was idle, or its pid now belongs to another process.
        if (before == previous->ns.end() || before->second >= ns) continue;
        // The share is relative to one core, so a process that keeps two cores busy for the whole
        // interval shows 200 percent.
        shares.emplace_back(pid, static_cast<double>(ns - before->second) / interval * 100);
    }
    std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // The list is cut before names are looked up, so processName() is asked for at most
    // busiestCount processes.
    if (shares.size() > busiestCount) shares.resize(busiestCount);

    std::vector<std::string> top;
    for (const auto& [pid, share] : shares) {
        if (share < 1) continue;
        std::string label = sources_->processName(pid);
        // The name can be empty, for instance when the process has ended since its times were
        // read.
        if (label.empty()) label = "pid " + std::to_string(pid);
        top.push_back(label + " " + percent(share));
    }
    return top;
}

// Grades a moving average instead of the latest figure, so one short peak weighs little: samples
// of 20, 40 and 90 count as 50. Without a figure there is no reading, and the window stays as it
// was.
std::optional<MachineLoad::Reading> MachineLoad::Sampler::gpuReading() {
    std::optional<double> utilization = sources_->gpuUtilization();
    if (!utilization) return std::nullopt;
    double average = 0;
    std::size_t count = 0;
    {
        std::lock_guard guard(lock_);
        gpu_.push_back(*utilization);
        while (gpu_.size() > gpuWindow) gpu_.pop_front();
        count = gpu_.size();
        average = std::accumulate(gpu_.begin(), gpu_.end(), 0.0) / static_cast<double>(count);
    }
    return gpuReading(average, count);
}

MachineLoad::Reading MachineLoad::Sampler::gpuReading(double average, std::size_t count) {
    return Reading{
        .resource = Resource::gpu,
        .level = gpuLevel(average),
        .detail = percent(average) + " busy",
        .criteria = std::vector<Criterion>{{
            .name = "GPU busy",
            .value = percent(average) + ", averaged over the last " + std::to_string(count) + " samples",
            .thresholds = "warning " + whole(gpuWarning) + "%, critical " + whole(gpuCritical) + "%",
            .level = gpuLevel(average),
        }},
    };
}

MachineLoad::Reading MachineLoad::Sampler::memory() {
    return memoryReading(sources_->memoryPressure(), sources_->memoryInUse(), sources_->swapUsed());
}

MachineLoad::Reading MachineLoad::Sampler::memoryReading(int pressure, std::optional<MemoryInUse> inUse,
                                                         std::optional<std::uint64_t> swapUsed) {
    // The pressure alone sets the level. Memory in use and swap just extend the text, and each is
    // left out when unknown, swap also when it is zero.
    Level level = memoryLevel(pressure);
    std::string text = "pressure " + std::string(level == Level::ok ? "normal" : word(level));
    if (inUse)
        text += ", " + whole(static_cast<double>(inUse->used) / gibibyte) + " of " +
                whole(static_cast<double>(inUse->physical) / gibibyte) + " GB in use";
    if (swapUsed && *swapUsed > 0) text += ", " + whole(static_cast<double>(*swapUsed) / gibibyte) + " GB swapped";
    return Reading{
        .resource = Resource::memory,
        .level = level,
        .detail = text,
        .criteria = std::vector<Criterion>{{
            .name = "Memory pressure",
            .value = text,
            .thresholds = "the kernel's own level, from its memory stall figures",
            .level = level,
        }},
    };
}

// Reuses the last disk reading until it is diskInterval old. A missing reading is kept in the same
// way, so a volume without figures is not asked again on every sample.
std::optional<MachineLoad::Reading> MachineLoad::Sampler::cachedDisk() {
    std::chrono::nanoseconds now = sources_->uptime();
    {
        std::lock_guard guard(lock_);
        if (diskReading_ && now - diskReading_->at < diskInterval) return diskReading_->reading;
    }
    // The disk is read without the lock, since that may take long. Two callers at once may
    // therefore both read it, and the later one to finish leaves its result.
    std::optional<Reading> fresh = disk();
    std::lock_guard guard(lock_);
    // The age counts from the time taken before the reading, so a slow reading does not extend its
    // own life.
    diskReading_ = DiskSnapshot{now, fresh};
    return fresh;
}

std::optional<MachineLoad::Reading> MachineLoad::Sampler::disk() { return diskReading(sources_->diskCapacity()); }

std::optional<MachineLoad::Reading> MachineLoad::Sampler::diskReading(std::optional<DiskCapacity> capacity) {
    // A total of zero would make a free share meaningless, so it counts as no reading.
    if (!capacity || capacity->total == 0) return std::nullopt;
    auto gb = [](double bytes) { return whole(bytes / gigabyte); };
    auto available = static_cast<double>(capacity->available);
    auto total = static_cast<double>(capacity->total);
    // The level comes from the exact byte counts, not from the rounded figures in the text, so the
    // text can show the threshold's own number on either side of it.
    Level level = diskLevel(capacity->available, capacity->total);
    return Reading{
        .resource = Resource::disk,
        .level = level,
        .detail = gb(available) + " GB free of " + gb(total) + " GB",
        .criteria = std::vector<Criterion>{{
            .name = "Free space",
            .value = gb(available) + " GB of " + gb(total) + " GB",
            .thresholds = "warning below " + gb(diskLineBytes(diskWarning, capacity->total)) + " GB, critical below " +
                          gb(diskLineBytes(diskCritical, capacity->total)) + " GB",
            .level = level,
        }},
    };
}

SessionCount MachineLoad::Sampler::sessions() { return sources_->sessions(); }

}  // namespace vexo::wire
