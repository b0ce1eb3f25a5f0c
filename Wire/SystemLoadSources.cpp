// This machine's load sources: /proc, the home volume and the Claude Code session registrations.
// No graphics processor reports its utilisation here, so there is never a GPU figure.
#include "LoadReaders.h"

#include "Base/UserFolders.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace vexo::wire {

namespace {

using namespace loadreaders;

// Answers each load question afresh by handing the configured proc folder or the home folder to
// the loadreaders functions, and keeps no readings between calls. The paths are fixed at
// construction, so a caller can point the readers at other folders; clock, sleep and processor
// fallback come from the system itself.
class SystemLoadSources final : public LoadSources {
public:
    explicit SystemLoadSources(SystemLoadPaths paths) : paths_(std::move(paths)) {}

    std::optional<LoadAverages> loadAverages() override { return readLoadAverages(paths_.proc); }

    int activeProcessorCount() override {
        int count = readProcessorCount(paths_.proc);
        if (count > 0) return count;
        // Used when the proc folder gives no positive count; the final 1 keeps the result usable
        // as a divisor.
        long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? static_cast<int>(online) : 1;
    }

    std::optional<CPUTicks> cpuTicks() override { return readCPUTicks(paths_.proc); }

    std::optional<ProcessTimes> processTimes() override {
        return readProcessTimes(paths_.proc, ::sysconf(_SC_CLK_TCK));
    }

    std::string processName(std::int32_t pid) override { return readProcessName(paths_.proc, pid); }

    std::optional<double> gpuUtilization() override { return std::nullopt; }

    int memoryPressure() override { return readMemoryPressure(paths_.proc); }

    // Qualified because the member of the same name hides the free function.
    std::optional<MemoryInUse> memoryInUse() override { return loadreaders::memoryInUse(readMemInfo(paths_.proc)); }

    std::optional<std::uint64_t> swapUsed() override { return loadreaders::swapUsed(readMemInfo(paths_.proc)); }

    std::optional<DiskCapacity> diskCapacity() override { return readDiskCapacity(home()); }

    SessionCount sessions() override {
        return countSessions(sessionRegistryFolder(std::getenv("CLAUDE_CONFIG_DIR"), home()));
    }

    std::chrono::nanoseconds uptime() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }

    void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

private:
    // A configured home wins over the user's. When that cannot be found, the result is an empty
    // path instead of an exception, and diskCapacity() and sessions() pass it on to their readers.
    std::filesystem::path home() const {
        if (!paths_.home.empty()) return paths_.home;
        try {
            return base::homeFolder();
        } catch (const std::runtime_error&) {
            return {};
        }
    }

    SystemLoadPaths paths_;
};

}  // namespace

std::unique_ptr<LoadSources> makeSystemLoadSources(SystemLoadPaths paths) {
    return std::make_unique<SystemLoadSources>(std::move(paths));
}

}  // namespace vexo::wire
