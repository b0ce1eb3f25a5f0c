// What the chat does on each poll of a working agent's screen and on each view update, over a
// thread of 20,000 transcript entries:
//   PollingPass: one screen of 200 lines read as the polling task reads it (the prompt parse, the
//     live reply parsed, merged with the lines kept and turned into markdown), then the expiry of
//     waits and the reconciliation of 5 pending messages (goal: under 1 ms). Sent recently, the
//     messages are matched against the entries since they were sent; "Old" sends them before the
//     whole transcript, the worst case.
//   DerivedValues: `replies`, `runningTool`, `outputs` and `unsent` together, as the views read them
//     on every update (goal: under 0.5 ms).

#include "ChatStage.h"

#include "Screen/LiveScreen.h"

#include "Transcripts/ScreenPrompt.h"

#include <string>

namespace {

using namespace vexo;
using namespace vexo::parley;
using transcripts::Entry;

constexpr std::size_t entryCount = 20'000;

std::string rule(int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += "\u2500";
    return out;
}

// A working agent's screen: 190 lines of a reply being written, a spinner and the input box.
std::string workingScreen(int firstLine) {
    std::string screen = "\u23FA ";
    for (int line = 0; line < 190; ++line) {
        if (line > 0) screen += "  ";
        screen += "Line " + std::to_string(firstLine + line) + " of the reply explains one more step of the change\n";
    }
    screen += "\n\u273B Thinking\u2026 (12s \u00B7 esc to interrupt)\n\n" + rule(120) + "\n\u276F \n" + rule(120) +
              "\n  ? for shortcuts\n";
    return screen;
}

// Users, replies, file writes and commands in turn; the last tool call still runs.
transcripts::Entries transcript() {
    transcripts::Entries entries;
    for (std::size_t i = 0; i < entryCount; ++i) {
        std::string id = "e" + std::to_string(i);
        switch (i % 4) {
        case 0: entries.push_back(Entry{id, Entry::User{"Please look at part " + std::to_string(i), {}}, std::nullopt}); break;
        case 1: entries.push_back(Entry{id, Entry::Assistant{"Part " + std::to_string(i) + " is done."}, std::nullopt}); break;
        case 2:
            entries.push_back(Entry{id,
                                    transcripts::Tool{"Write", "src/part" + std::to_string(i % 300) + ".cpp", "{}", "ok",
                                                      false, "/work/app/src/part" + std::to_string(i % 300) + ".cpp",
                                                      std::nullopt},
                                    std::nullopt});
            break;
        default:
            entries.push_back(Entry{id,
                                    transcripts::Tool{"Bash", "ls", "{}",
                                                      i + 1 == entryCount ? std::nullopt : std::optional<std::string>("ok"),
                                                      false, std::nullopt, "ls"},
                                    std::nullopt});
        }
    }
    return entries;
}

struct Thread : bench::ThreadStage {
    transcripts::Entries entries = transcript();

    explicit Thread(bool oldPending) {
        host->fakeSessions->setSessions({SessionInfo{"bench-thread", "claude", "/work/app", std::nullopt,
                                                     SessionActivity::working()}});
        chat->feed.stop();
        chat->feed.entries.set(entries);
        fixture.loop.runUntilIdle();
        chat->pending.mutate([&](std::vector<Pending>& list) {
            for (int i = 0; i < 5; ++i)
                list.emplace_back("A message that has not reached the transcript yet, number " + std::to_string(i), false,
                                  false, std::nullopt, true, oldPending ? 0 : entryCount - 10,
                                  fixture.clock->wallNow());
        });
    }
};

void PollingPass(benchmark::State& state, bool oldPending) {
    Thread thread(oldPending);
    const std::string first = workingScreen(0);
    const std::string scrolled = workingScreen(5);
    std::vector<std::string> kept = LiveScreen::parse(first)->lines;
    bool flip = false;
    for (auto _ : state) {
        const std::string& screen = (flip = !flip) ? scrolled : first;
        benchmark::DoNotOptimize(transcripts::ScreenPrompt::parse(screen));
        std::optional<LiveScreen> live = LiveScreen::parse(screen);
        std::optional<std::vector<std::string>> merged = LiveScreen::merge(kept, live->lines);
        benchmark::DoNotOptimize(LiveScreen::markdown(merged ? *merged : live->lines, live->width));
        thread.chat->expire();
        thread.chat->reconcile();
    }
    if (thread.chat->pending.peek().size() != 5) state.SkipWithError("a pending message was taken as seen");
}
BENCHMARK_CAPTURE(PollingPass, Recent, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PollingPass, Old, true)->Unit(benchmark::kMicrosecond);

void DerivedValues(benchmark::State& state) {
    Thread thread(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(thread.chat->replies());
        benchmark::DoNotOptimize(thread.chat->runningTool());
        benchmark::DoNotOptimize(thread.chat->outputs());
        benchmark::DoNotOptimize(thread.chat->unsent(thread.entries));
    }
}
BENCHMARK(DerivedValues)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return vexo::parley::bench::runBenchmarks(argc, argv); }
