#pragma once

// The stage the chat's benchmarks share: the chat store on a scope of a fake host over a loop on
// the manual clock, a thread of it, and a main that runs the benchmarks with an empty agent home.

#include "Chat/Chat.h"
#include "Store/ChatStore.h"

#include "Runtime/ThreadPool.h"
#include "UI/Driver.h"

#include "Testing/FakeHost.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace vexo::parley::bench {

// The store as the plug-in keeps it on its scope; the scope is disposed of last.
struct ChatStage {
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("chat");
    std::shared_ptr<ChatStore> store = ChatStore::make(scope);

    ChatStage() = default;
    ChatStage(const ChatStage&) = delete;
    ChatStage& operator=(const ChatStage&) = delete;
    ~ChatStage() { scope->dispose(); }
};

// One thread of the store in a project folder; stopped before the scope goes.
struct ThreadStage : ChatStage {
    std::shared_ptr<Chat> chat = Chat::make("bench-thread", "/work/app", "claude", store);

    ~ThreadStage() { chat->stop(); }
};

// How many bodies of the row view ran in the tree's last update.
template <class Row>
std::size_t rowsEvaluated(const ui::RenderedTree& tree) {
    const auto* rowType = &ui::detail::ComponentHolder<Row>::typeOf();
    return static_cast<std::size_t>(std::count(tree.evaluatedBodies().begin(), tree.evaluatedBodies().end(), rowType));
}

// Runs the benchmarks the command line names. Nothing of a real home is read: the feed's first
// search for transcripts looks in an empty folder. The pool's threads stop before static
// destructors run.
inline int runBenchmarks(int argc, char** argv) {
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char folder[] = "/tmp/vexo-parley-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    ::setenv("CLAUDE_CONFIG_DIR", folder, 1);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    rt::ThreadPool::shared().shutdown();
    return 0;
}

}  // namespace vexo::parley::bench
