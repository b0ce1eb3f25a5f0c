// The review deck's redraws: every change of any card redraws both project sections, so after a
// card is added elsewhere each is evaluated again from the store.
//
//   WaitingRedraw  the "Waiting for you" section of a project with 100 waiting cards (one a plan of
//                  200 lines) among 500 (goal under 1 ms)
//   DoneRedraw     the "Recently done" section of the same project with 60 proofs carrying
//                  screenshots (goal under 3 ms); counter `reads` is the picture files read while
//                  redrawing, which must be 0
//
// Only the evaluation is timed; adding the card (and the store's save) is not.
//
// Figures on the shared development machine (Release, load average about 24 from other builds),
// with unchanged cards and rows skipped while equal: WaitingRedraw 0.84 ms of CPU (3.9 ms wall
// while the machine was saturated), DoneRedraw 1.4 ms of CPU (4.1 to 5.0 ms wall); reads 0 in both.

#include "Deck/DoneSection.h"
#include "Deck/Pictures.h"
#include "Deck/WaitingSection.h"
#include "Store/CardStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"

#include "Images/Bitmap.h"

#include "Base/FileIO.h"
#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"
#include "UI/Driver.h"

#include <benchmark/benchmark.h>

namespace {

using vexo::critique::Card;
using vexo::critique::CardStore;

struct Deck {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::PluginScope> scope = host->makeScope("review");
    std::shared_ptr<CardStore> store = CardStore::make(scope);
    int added = 0;

    Card card(const std::string& id, Card::Kind kind, const std::string& project) const {
        Card made;
        made.id = id;
        made.thread = "t-" + id;
        made.agent = "claude";
        made.project = project;
        made.kind = kind;
        made.shape = kind == Card::Kind::proof ? Card::Shape::states : Card::Shape::choice;
        made.title = "Which one for " + id + "?";
        made.context = std::string(300, 'c');
        made.body.options = {{1, "This", "the first", {}, {}, false, false}, {2, "That", {}, {}, {}, false, false}};
        made.created = loop.clock->wallNow() - std::chrono::seconds(id.size());
        return made;
    }

    Deck() {
        vexo::images::Bitmap bitmap{640, 400, std::vector<std::uint8_t>(640 * 400 * 4, 128)};
        const std::vector<std::uint8_t> png = *vexo::images::encodePNG(bitmap);
        for (int i = 0; i < 100; ++i) {
            Card asked = card("ask" + std::to_string(i), Card::Kind::ask, "/w/app");
            if (i == 0) {
                asked.shape = Card::Shape::plan;
                std::string plan;
                for (int line = 0; line < 200; ++line) plan += "- step **" + std::to_string(line) + "** of the plan\n";
                asked.body.plan = plan;
            }
            store->add(asked);
        }
        for (int i = 0; i < 60; ++i) {
            Card proof = card("proof" + std::to_string(i), Card::Kind::proof, "/w/app");
            for (int shot = 0; shot < 2; ++shot) {
                const auto path = scratch.path() / ("shot" + std::to_string(i) + "-" + std::to_string(shot) + ".png");
                vexo::base::writeFileAtomically(path, std::string(png.begin(), png.end()));
                proof.body.shots.push_back({"state " + std::to_string(shot), path.string()});
            }
            store->add(proof);
        }
        for (int i = 0; i < 340; ++i) store->add(card("other" + std::to_string(i), Card::Kind::ask, "/w/other"));
    }
    ~Deck() { scope->dispose(); }

    void addElsewhere() { store->add(card("late" + std::to_string(added++), Card::Kind::ask, "/w/other")); }
};

vexo::ui::EnvironmentValues environment() {
    vexo::ui::EnvironmentValues values;
    values.set(vexo::vexoAppearance, vexo::Appearance::system());
    return values;
}

template <class Section>
void redraw(benchmark::State& state) {
    Deck deck;
    vexo::ui::Rendered rendered =
        vexo::ui::render([store = deck.store] { return vexo::ui::View(Section(store, "/w/app")); }, environment());
    std::size_t reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        deck.addElsewhere();
        const std::size_t before = vexo::critique::Pictures::fileReadsForTesting();
        state.ResumeTiming();
        rendered.host().tree();
        state.PauseTiming();
        reads += vexo::critique::Pictures::fileReadsForTesting() - before;
        state.ResumeTiming();
    }
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["evaluations"] = static_cast<double>(rendered.host().evaluationCount());
}

void WaitingRedraw(benchmark::State& state) { redraw<vexo::critique::WaitingSection>(state); }
BENCHMARK(WaitingRedraw)->Unit(benchmark::kMicrosecond);

void DoneRedraw(benchmark::State& state) { redraw<vexo::critique::DoneSection>(state); }
BENCHMARK(DoneRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
