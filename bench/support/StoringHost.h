#pragma once

// A fake host whose stored values go to the host's own storage: one file per plug-in, written off
// the main thread by the store's writer, so a benchmark's main thread does the share of a save it
// does in the application. Everything else is the fake host's. Main thread.

#include "Testing/FakeHost.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vexo::host {
class StorageStore;
}

namespace vexo::testing {

class StoringHost final : public FakeHost {
public:
    StoringHost(std::filesystem::path folder, rt::MainLoop& loop);
    ~StoringHost() override;

    std::optional<Data> storedValue(const std::string& plugin, const std::string& key) override;
    std::optional<std::string> store(const std::optional<Data>& data, const std::string& plugin,
                                     const std::string& key) override;
    std::optional<std::string> storeParts(StoredParts parts, const std::string& plugin, const std::string& key) override;

    // Waits until every change is written and its outcome taken in.
    void flush();
    // Waits until the writes are done, leaving their outcomes for `flush` to take in.
    void waitForWrites();

    std::uint64_t storeCalls = 0;  // of store and storeParts

private:
    std::unique_ptr<host::StorageStore> store_;
};

}  // namespace vexo::testing
