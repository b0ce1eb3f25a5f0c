// The thread page over a thread of 10,000 transcript entries:
//   AppendReply/Window: one reply appended to the transcript, then the page's tree brought up to
//     date with the last 120 rows shown (goal: under 3 ms); AppendReply/AllRows: the same with every
//     row shown (goal: under 30 ms). Counters: markdown texts parsed and rows whose view ran again,
//     per append (goal: 1 parse, the new reply; 2 rows, the new reply and the previous one, which no
//     longer ends the turn).
//   StreamReply: a 20 KB reply streamed into the live turn 50 bytes at a time, the tree brought up
//     to date after each piece (goal: under 2 ms per update).

#include "ChatStage.h"

#include "Home/ChatView.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"
#include "Markdown/MarkdownBlock.h"

#include "UI/Views.h"

#include <string>

namespace {

using namespace vexo;
using namespace vexo::parley;
using transcripts::Entry;

constexpr std::size_t entryCount = 10'000;

std::string replyText(std::size_t n) {
    return "Part " + std::to_string(n) + " is **done**: the `parser` now keeps its state.\n\n- first change\n- second change\n\n"
           "```cpp\nint part = " + std::to_string(n) + ";\n```";
}

// Users, thinking, commands and replies in turn, ending in a reply.
transcripts::Entries transcript() {
    transcripts::Entries entries;
    for (std::size_t i = 0; i < entryCount; ++i) {
        std::string id = "e" + std::to_string(i);
        switch (i % 4) {
        case 0: entries.push_back(Entry{id, Entry::User{"Please look at part " + std::to_string(i), {}}, std::nullopt}); break;
        case 1: entries.push_back(Entry{id, Entry::Thinking{"Reading the part first."}, std::nullopt}); break;
        case 2:
            entries.push_back(
                Entry{id, transcripts::Tool{"Bash", "ninja", "{}", "ok", false, std::nullopt, "ninja -C build"}, std::nullopt});
            break;
        default: entries.push_back(Entry{id, Entry::Assistant{replyText(i)}, std::nullopt});
        }
    }
    return entries;
}

struct Page : bench::ThreadStage {
    std::optional<ui::Rendered> tree;
    std::size_t appended = 0;

    explicit Page(bool allRows) {
        chat->feed.stop();
        chat->feed.entries.set(transcript());
        chat->feed.version.set(1);
        fixture.loop.runUntilIdle();
        ui::EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        tree = ui::render(ui::View(ChatView{.store = store, .chat = chat}), values, ui::Size{1000, 800});
        while (allRows) {
            ui::Node more = tree->find(ui::byText("Show earlier messages"));
            if (!more.exists()) break;
            more.tap();
            static_cast<void>(tree->tree());
        }
        fixture.loop.runUntilIdle();
    }
    ~Page() { tree.reset(); }

    void appendReply() {
        transcripts::Entries entries = chat->feed.entries.peek();
        const std::size_t n = entryCount + appended++;
        entries.push_back(Entry{"n" + std::to_string(n), Entry::Assistant{replyText(n)}, std::nullopt});
        chat->feed.entries.set(std::move(entries));
        chat->feed.version.set(chat->feed.version.peek() + 1);
    }
};

const auto rowsEvaluated = &bench::rowsEvaluated<RowView>;

void AppendReply(benchmark::State& state, bool allRows) {
    Page page(allRows);
    std::uint64_t parses = 0;
    std::size_t rows = 0;
    std::size_t appends = 0;
    // Every evaluation an append causes (the update, then the pin it asks for) counts.
    vexo::rt::Off counting = page.tree->host().onUpdate([&] { rows += rowsEvaluated(*page.tree->host().currentTree()); });
    const std::uint64_t evaluations = page.tree->host().evaluationCount();
    for (auto _ : state) {
        const std::uint64_t before = markdown::MarkdownBlock::parsesForTesting();
        page.appendReply();
        benchmark::DoNotOptimize(page.tree->tree().size());
        parses += markdown::MarkdownBlock::parsesForTesting() - before;
        ++appends;
    }
    counting();
    const double count = static_cast<double>(appends);
    state.counters["parses"] = static_cast<double>(parses) / count;
    state.counters["rows"] = static_cast<double>(rows) / count;
    state.counters["evaluations"] = static_cast<double>(page.tree->host().evaluationCount() - evaluations) / count;
    state.counters["elements"] = static_cast<double>(page.tree->tree().size());
}
BENCHMARK_CAPTURE(AppendReply, Window, false)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(AppendReply, AllRows, true)->Unit(benchmark::kMillisecond)->Iterations(50);

void StreamReply(benchmark::State& state) {
    Page page(false);
    page.chat->activity.set(SessionActivity::working());
    std::string reply;
    while (reply.size() < 20 * 1024) reply += replyText(reply.size()) + "\n\n";
    reply.resize(20 * 1024);
    static_cast<void>(page.tree->tree());
    std::size_t length = 0;
    const std::uint64_t evaluations = page.tree->host().evaluationCount();
    std::size_t updates = 0;
    for (auto _ : state) {
        ++updates;
        length = length + 50 > reply.size() ? 50 : length + 50;
        page.chat->live.set(LiveTurn{.text = reply.substr(0, length), .base = page.chat->replies(), .thinking = false});
        benchmark::DoNotOptimize(page.tree->tree().size());
    }
    state.counters["evaluations"] =
        static_cast<double>(page.tree->host().evaluationCount() - evaluations) / static_cast<double>(updates);
}
BENCHMARK(StreamReply)->Unit(benchmark::kMillisecond)->Iterations(410);

}  // namespace

int main(int argc, char** argv) { return vexo::parley::bench::runBenchmarks(argc, argv); }
