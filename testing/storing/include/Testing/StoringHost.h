#pragma once

// A fake host whose stored values go to the host's own storage: one file per plug-in, written off
// the main thread by the store's writer, as the application writes them (so a benchmark's main
// thread does the share of a save it does there, and a test sees when a value reaches the disk).
// Everything else is the fake host's. Main thread.

#include "Kit/StoredWrites.h"
#include "Testing/FakeHost.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vexo::host {
class StorageStore;
}

namespace vexo::testing {

class StoringHost final : public FakeHost, public StoredWrites {
public:
    StoringHost(std::filesystem::path folder, rt::MainLoop& loop);
    ~StoringHost() override;

    std::optional<Data> storedValue(const std::string& plugin, const std::string& key) override;
    std::optional<std::string> store(const std::optional<Data>& data, const std::string& plugin,
                                     const std::string& key) override;
    std::optional<std::string> storeParts(StoredParts parts, const std::string& plugin, const std::string& key) override;
    void whenStored(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done) override;

    // The file the plug-in's values are written to.
    std::filesystem::path file(const std::string& plugin) const;

    // Waits until every change is written and its outcome taken in.
    void flush();
    // Waits until the writes are done, leaving their outcomes for `flush` to take in.
    void waitForWrites();

    std::uint64_t storeCalls = 0;  // of store and storeParts

private:
    std::unique_ptr<host::StorageStore> store_;
};

}  // namespace vexo::testing
