// The review plug-in's work on the main thread.
//
//   ScreenPass  one pass over 20 blocked sessions' 50×200 screens: parse the prompt, its identity
//               and the comparison with the last one (goal under 1 ms, as it runs every second)
//   Pending     the pending question at the end of a 1 GB transcript (goal under 5 ms; counter
//               `bytes` is what one read takes in, 512,000)
//   Add         adding a card to a store of 500 cards of 2 KB (goal under 3 ms of store work)
//   Ask/5, Ask/500  the ask tool's main-thread work with 5 and 500 open cards (goal: 500 within
//               1.5 times 5); AskStored the same through the host's own storage
//
// Figures on the shared development machine (Release, 8 cores under load from other builds):
// ScreenPass 0.80–0.97 ms, Pending 0.13–0.22 ms, Add 0.79–1.2 ms at a load average near 27
// (CPU 0.77–0.84 ms); at a load average near 45 wall times are several times the CPU times
// (ScreenPass 0.58–0.67 ms CPU, Pending 0.13 ms CPU, Add 1.1–1.3 ms CPU, 2.5–6.3 ms wall).
// Ask/5 0.69 ms (0.48 ms CPU), Ask/500 2.4 ms (1.7 ms CPU) at a load average near 42; Ask/5 0.75 ms
// (0.39 ms CPU), Ask/500 9.4 ms (2.8 ms CPU) at a load average near 35, while each change copied
// the store's list of cards and compared it whole. The store now changes its cards in place and
// encodes only the changed ones, and hands the host the cards' texts as shared pieces that the
// host's writer joins (about 1 MB at 500). In one run at a load average near 6, CPU: before that,
// Ask/5 158 us, Ask/500 490 us (3.1x); with it, Ask/5 172 us, Ask/500 274 us (1.6x). Through the
// host's own storage (AskStored, waiting for the write and taking in its outcome) at a load
// average near 21: 445 us against 1.4 ms CPU, taking in the written values growing with the cards.
// Now the store finds the unchanged cards' texts by one walk in the list's order, with no look-up
// or allocation per card, and the host's writer frees the values a write replaced. Least CPU of
// five repetitions, runs back to back: at a load average near 15, Ask/5 119 us, Ask/500 159 us
// (1.34x), AskStored/5 497 us, AskStored/500 624 us (1.26x). Three runs near 60: Ask 148 against
// 180, 149 against 210 and 155 against 185 us (1.2x, 1.4x, 1.2x); AskStored 484 against 778,
// 488 against 826 and 556 against 624 us (1.6x, 1.7x, 1.1x).
// The store now publishes its threads and looks at its notices from the changed cards alone; at
// 500 cards rebuilding the thread set from every card was an eighth of the main thread's
// instructions in AskStored (counted under callgrind), and the retention step's sort of the 200
// closed cards is about half at either size. Medians of twelve repetitions, interleaved, CPU, at a
// load average near 9-13: AskStored/5 336 us, AskStored/500 631 us (1.9x) before; 326 against
// 572 us (1.75x) after. At a load average near 25 the ratio moved between 1.6x and 2.1x either way.
// The store now keeps the stored text in blocks of up to 16 cards and hands the host one piece per
// block (about 90 pieces at 500 cards, not 1,400), so the host's writer, which lets go of a save's
// pieces on its own thread, no longer leaves one reference count per card for the main thread to
// fetch back on the next save. And the retention step leaves a list already in order as it is,
// with a new open card put straight after the last open one: before, every save moved the 200
// closed cards (1 KB each) through a partition and a merge sort, whose misses grew with the cards
// around them. Counted under callgrind over 100 asks after the first 250 (Ask, fake host, caches of
// 32 KB and 512 KB simulated), per ask at 5 and 500 cards: 1.58M and 1.80M instructions, 3,600 and
// 9,600 misses of the larger cache before; 0.30M and 0.41M instructions, 710 and 2,940 misses
// after. Medians of twelve repetitions, interleaved, CPU, 0.15 s minimum time, old and new build
// side by side, two runs at a load average near 18-21 and 15-19: AskStored/5 373 us,
// AskStored/500 521 us (1.40x) and 354 against 563 us (1.59x) before; 354 against 453 us (1.28x)
// and 332 against 475 us (1.43x) after. Ask 155 against 229 us (1.48x) and 225 against 282 us
// (1.25x) before; 62 against 76 us (1.23x) and 62 against 77 us (1.23x) after. On a quiet machine,
// default minimum time, the ratio is larger, as the rest of the pass no longer hides it: pinned to
// one core, which the host's writer thread then shares with the main thread (load average falling
// from 7 to 1), AskStored/5 163 us, AskStored/500 315 us (1.9x), Ask 53 against 66 us (1.24x); on
// four cores (load average below 1.3, eight repetitions), AskStored 212 against 418 us (2.0x), Ask
// 36 against 61 us (1.7x). What still grows
// is the walks over every card (the thread's room check, the encoding's match of ids, the look for
// changed cards when publishing) and the shift of the closed cards behind a new open card, 200
// moves that miss more with more cards. Most of AskStored/5 is now the host's storage, not the
// plug-in: it spends some 290 us of main-thread CPU that the fake host does not, with few
// instructions to show for it. Sampled (perf, 10 kHz, main thread only, per pass with its paused
// dismiss, so two saves) at 5 and 500 cards: 441 against 890 us, of which the wait for the writer
// in the kernel (futex, the switch back in) 50 against 123 us, malloc and free 47 against 104 us,
// the plug-in's walks (CardTexts::encode, string compares, set look-ups) 40 against 132 us; page
// faults on the main thread are setup only, while the process takes some 420 a pass at 500.
// The longer the writer works, the dearer the main thread's wait and the colder its caches after.
// The writer now moves a plug-in file's values into the object it writes and back instead of
// copying the whole tree: at 500 cards, over the same 111 passes, the process's page faults fell
// from 46,600 to 22,000 (about 200 a pass) and its CPU from 4.3 to 3.5 s. The main thread's
// figures did not move beyond the noise: medians of eight interleaved repetitions, CPU, old and
// new build back to back at a load average near 11-18, AskStored 265 against 600 us (2.26x)
// before, 291 against 632 us (2.17x) after; Ask 39 against 55 us and 41 against 57 us.
// The writer now keeps what it wrote of each file, every key's value and its text, and while the
// file on disk is still the version it wrote starts the next write from that instead of reading
// and parsing the whole file again; it writes out only the keys that changed, and a value kept as
// JSON is moved into its stored form, not copied. Per save at 500 cards the writer no longer reads
// the 1 MB file, parses it into a tree or copies the new value's tree, and the wall time of
// AskStored/500 fell from 32 to 19 ms (AskStored/5 12.5 and 11.6 ms). The main thread's CPU
// moved within the noise: medians of eight interleaved repetitions, CPU, old and new build back
// to back at a load average of 21-29, AskStored 415 against 631 us (1.52x) before, 402 against
// 559 us (1.39x) after; in two runs of four repetitions each at a load average near 14-26, 398
// against 622 and 451 against 789 us before, 398 against 627 and 387 against 567 us after.
// Sampled then (perf, main thread only, per pass of two saves) at a load average near 25-30, 5
// against 500 cards: the encoding 102 against 216 us, the thread set 17 against 59 us, the room
// check 3 against 13 us; every walk over the cards pays the misses of cards gone cold while the
// main thread waited for the writer. The store now looks only where a save changed the list: every
// change goes through CardChanges, which knows the stretch of the list it touched and the changed
// cards as they are now. The retention step checks the order only around that stretch; the encoding
// takes the texts of the cards before and after it from the last save by their place, without
// comparing ids; the published counts take the changed cards alone; a new open card finds its place
// by a binary search, and a card under a new id is known new from a count of ids; the room check
// reads a count of open cards and proofs per thread kept with the published set. Medians of eight
// interleaved repetitions, CPU, old and new build back to back: at a load average near 29-32,
// AskStored/5 310 us, AskStored/500 547 us (1.76x) before, 324 against 464 us (1.43x) after, Ask
// 40.5 against 60.6 us before, 35.8 against 44.5 us after; on a quiet machine (load average
// 1.3-3.6) AskStored 151 against 274 us (1.81x) and 146 against 342 us (2.34x) before, 134 against
// 239 us (1.78x), 137 against 252 us (1.84x) and 170 against 303 us (1.78x) after, Ask 33.8 against
// 59.3 and 33.4 against 47.1 us before, 30.9 against 47.7, 30.7 against 42.2 and 36 against 42 us
// after: on a quiet machine AskStored/500 is still above 1.5 times AskStored/5. What still grows
// with the cards: the thread set, published whole when a thread gains or loses its cards (26
// threads at 500 cards, some 20 us a save, as the bench's asking thread comes and goes every pass),
// the encoding's work per block (44 blocks at 500 cards, 13 at 5, and a vector of pieces past the
// allocator's small sizes), the 200 closed cards moved behind a new open card (a little dearer with
// more cards around them), and on a quiet machine the rest of the main thread's work, slower with
// the larger working set: read with the thread's CPU clock (new build, load average near 1), the
// part of a pass before the wait for the write takes 111 against 219 us, the wait and the outcome
// 18 against 25 us, and of the ask part's growth the plug-in's own share is about half.
// Those passes slept, though: the main thread waited for the writer inside the timing, about 3 ms
// at 5 cards and 12 ms at 500, and asked again right after the dismissal's write. A sleep alone
// makes the work after it dearer, and a longer sleep more so: the fake host's ask at 5 cards, with
// no writer at all, took 35-61 us back to back, 87-111 us after a sleep of 3 ms and 155-207 us
// after one of 12 ms (medians, pinned to two cores, load average near 22). So AskStored compared an ask after a
// short sleep with one after a long one. It now leaves the wait for the write out of the timing
// (taking in the outcome is still timed) and starts every ask, with either host, after the same
// 10 ms of idle time. Medians of eight interleaved repetitions, CPU, pinned to two cores beside a
// test run (load average near 20): Ask 211 against 247 us (1.17x) and 208 against 207 us (1.0x),
// AskStored 294 against 338 us (1.15x) and 338 against 361 us (1.07x). At the same load, the
// wait left out but no idle time gave 1.58x and 1.74x; the idle time with the wait timed, 1.26x
// and 1.88x; neither, as before, 2.7x and 3.8x. On a quiet machine (load average below 1), two
// runs: AskStored 228 against 286 us (1.25x) and 218 against 304 us (1.39x), Ask 147 against
// 205 us (1.39x) and 184 against 199 us (1.08x).
// Add encodes only the cards that changed since the last save and reuses the stored text of the
// others; encoding the whole list (about 1 MB) on every save took 15 ms (2.9 ms CPU) at a load
// average near 27.

#include "Harvest/PromptSignature.h"
#include "Harvest/Transcript.h"
#include "Store/CardStore.h"
#include "Tools/Tools.h"

#include "Kit/Coding.h"
#include "Kit/JSONValue.h"
#include "Kit/MCP.h"

#include "Kit/PluginScope.h"

#include "Base/JsonParser.h"
#include "Base/TranscriptFolder.h"
#include "Testing/FakeHost.h"
#include "Testing/StoringHost.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using vexo::critique::Card;
using vexo::critique::CardStore;
using vexo::critique::Transcript;

std::string blockedScreen(int session) {
    std::string screen;
    for (int line = 0; line < 40; ++line) screen += std::string(199, static_cast<char>('a' + (line + session) % 26)) + "\n";
    screen += " Bash command\n\n   rm -rf build-" + std::to_string(session) +
              "\n   Remove the build folder\n\n Do you want to proceed?\n \u276F 1. Yes\n"
              "   2. Yes, and don't ask again for rm commands\n   3. No, and tell Claude what to do differently (esc)\n\n";
    return screen;
}

void ScreenPass(benchmark::State& state) {
    std::vector<std::string> screens;
    for (int i = 0; i < 20; ++i) screens.push_back(blockedScreen(i));
    std::vector<std::string> last(20);
    for (auto _ : state) {
        int changed = 0;
        for (std::size_t i = 0; i < screens.size(); ++i) {
            std::optional<vexo::critique::ScreenPrompt> prompt = vexo::critique::readPrompt(screens[i]);
            std::string identity = prompt ? vexo::critique::promptIdentity(*prompt) : "tail";
            if (identity != last[i]) ++changed;
            last[i] = std::move(identity);
        }
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(ScreenPass)->Unit(benchmark::kMicrosecond);

void Pending(benchmark::State& state) {
    vexo::testing::ScratchFolder scratch;
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", scratch.path().string()};
    std::string folder = "/w/app";
    std::filesystem::path file = *vexo::base::transcriptPath("t", folder, scratch.path());
    std::filesystem::create_directories(file.parent_path());
    // A sparse gigabyte, then 600 KB of records ending in an unanswered question.
    {
        std::ofstream out(file, std::ios::binary);
    }
    std::filesystem::resize_file(file, 1'000'000'000);
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        std::string line = "\n{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"" +
                           std::string(400, 'x') + "\"}]}}";
        for (int i = 0; i < 1500; ++i) out << line;
        out << "\n{\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"q\",\"name\":\"AskUserQuestion\","
               "\"input\":{\"questions\":[{\"question\":\"Which?\",\"options\":[{\"label\":\"A\"}]}]}}]}}\n";
    }
    for (auto _ : state) {
        std::optional<Transcript::Pending> pending = Transcript::pending("t", folder);
        if (!pending) state.SkipWithError("nothing pending");
        benchmark::DoNotOptimize(pending);
    }
    state.counters["bytes"] = static_cast<double>(Transcript::window);
}
BENCHMARK(Pending)->Unit(benchmark::kMillisecond);

void Add(benchmark::State& state) {
    vexo::testing::FakeHost::Fixture loop;
    auto host = vexo::testing::FakeHost::make();
    auto scope = host->makeScope("review");
    auto store = CardStore::make(scope);
    auto card = [&](std::string id, int thread) {
        Card made;
        made.id = std::move(id);
        made.thread = "t" + std::to_string(thread);
        made.agent = "claude";
        made.project = "/w/app";
        made.title = "Which one?";
        made.body.text = std::string(2000, 'x');
        made.created = loop.clock->wallNow();
        return made;
    };
    for (int i = 0; i < 500; ++i) store->add(card("c" + std::to_string(i), i));
    for (auto _ : state) {
        store->add(card("new", 1000));
        // The fake host keeps a record of every call and stored value; that record is no work of
        // the store's, and left to grow it would take fresh memory on every pass.
        state.PauseTiming();
        host->calls.clear();
        host->stores.clear();
        host->logLines.clear();
        state.ResumeTiming();
    }
    scope->dispose();
}
BENCHMARK(Add)->Unit(benchmark::kMillisecond);

// The `ask` tool on the main thread, from the call to its answer, with `range(0)` open cards in
// the store (20 to a thread, each with a shared preview of 2 KB); its card is dismissed again
// between passes, outside the timing, so the count stays. Through the host's storage, the pass
// also takes in the save's outcome once it is written, so the main thread's share of the save
// counts: read the CPU time, which is the main thread's alone. The wait for the write is not
// timed: the main thread sleeps through it, longer with more cards, and would pay the longer sleep
// as colder caches in what it does next, which is no work of the ask's (the application's main
// thread never waits for the writer). For the same reason every ask starts after the same idle
// time at either size, as asks do in the application, between other work.
void ask(benchmark::State& state, const std::shared_ptr<vexo::testing::FakeHost>& host,
         vexo::testing::FakeHost::Fixture& loop, vexo::testing::StoringHost* storing) {
    constexpr auto idle = std::chrono::milliseconds(10);
    host->fakeSessions->setSessions(
        {vexo::SessionInfo{vexo::SessionID("asker"), "claude", "/w/app", std::nullopt, vexo::SessionActivity::working()}});
    auto scope = host->makeScope("review");
    auto store = CardStore::make(scope);
    store->sessionsChanged();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        Card made;
        made.id = "c" + std::to_string(i);
        made.thread = "t" + std::to_string(i / 20);
        made.agent = "claude";
        made.project = "/w/app";
        made.title = "Which one?";
        made.body.preview = std::string(2000, 'x');
        made.body.options = {{1, "Ship", {}, {}, {}, true, false}, {2, "Hold", {}, {}, {}, false, false}};
        made.created = loop.clock->wallNow();
        store->add(std::move(made));
    }
    vexo::JSONValue arguments = vexo::decodeValue<vexo::JSONValue>(vexo::base::parseJson(
        R"({"question":"Which colour?","preview":"a\nb\nc","options":[{"label":"Teal"},{"label":"Amber"}]})"));
    std::map<std::string, vexo::JSONValue> given(arguments.asObject()->begin(), arguments.asObject()->end());
    for (auto _ : state) {
        auto call = std::make_shared<vexo::MCPCall>(vexo::SessionID("asker"), given, std::nullopt);
        std::string answer = vexo::rt::runToCompletionForTesting(loop.loop, vexo::critique::Tools::ask(store, call));
        if (storing) {
            state.PauseTiming();
            storing->waitForWrites();
            state.ResumeTiming();
            storing->flush();
        }
        state.PauseTiming();
        if (!answer.starts_with("Asked (")) state.SkipWithError(answer.c_str());
        store->dismiss(answer.substr(7, 12));
        if (storing) storing->flush();
        host->calls.clear();
        host->stores.clear();
        host->logLines.clear();
        std::this_thread::sleep_for(idle);
        state.ResumeTiming();
    }
    scope->dispose();
}

void Ask(benchmark::State& state) {
    vexo::testing::FakeHost::Fixture loop;
    ask(state, vexo::testing::FakeHost::make(), loop, nullptr);
}
BENCHMARK(Ask)->Arg(5)->Arg(500)->MinTime(0.1)->Unit(benchmark::kMicrosecond);

void AskStored(benchmark::State& state) {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    auto host = std::make_shared<vexo::testing::StoringHost>(scratch.path() / "Storage", loop.loop);
    ask(state, host, loop, host.get());
}
BENCHMARK(AskStored)->Arg(5)->Arg(500)->MinTime(0.1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
