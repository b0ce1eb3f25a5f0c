// The prompt library's three costs that a person feels, each beside the floor it is measured
// against in the same run:
// - a warm scan of 2,000 prompts of 10 KB in two libraries, against
//   `find … -name '*.md' -exec cat {} + >/dev/null` over the same folders (goal: within 1.5×);
// - a keystroke's search that matches nothing over the kept texts, against one std::string::find
//   pass over the same texts (goal: within 2×);
// - restyling a 100 KB prompt, against its seven pattern passes alone (goal: within 1.5×).

#include "Editor/MarkdownStyle.h"
#include "Library/PromptScan.h"
#include "Library/PromptSearch.h"

#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/TextStorage.h"
#include "UI/EditableTextView.h"

#include "Base/Regex.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cuebook {
namespace {

namespace fs = std::filesystem;

// About 10 KB of Markdown with a heading, list items, bold, links, code and a fence.
std::string promptText(int number, std::size_t size) {
    // The text opens with front matter and a heading that both carry the number, then repeats one
    // paragraph that gives the patterns something to match throughout.
    std::string text = "---\nname: Prompt " + std::to_string(number) + "\n---\n# Prompt " + std::to_string(number) + "\n\n";
    const std::string paragraph =
        "- Review the **diff** against [the guide](https://example.invalid/guide) and keep `names` stable.\n"
        "1. Explain each change in plain words; say why, not what.\n"
        "Plain prose follows here so the text reads like a prompt someone wrote by hand.\n"
        "```\nlet code = sample();\n```\n";
    while (text.size() < size) text += paragraph;
    // The loop adds whole paragraphs and so runs past the size; the cut brings the text to exactly
    // that many bytes, 10,240 for a library file. It may fall inside a paragraph and leave a fence
    // open, but never inside a character, as the text is plain ASCII.
    text.resize(size);
    return text;
}

// Writes 2,000 files on construction, 1,000 to a library, and scans them on demand.
struct Libraries {
    Libraries() {
        for (int library = 0; library < 2; ++library)
            for (int i = 0; i < 1000; ++i) {
                // The remainder spreads each library over 20 folders of 50 files: prompt 45 goes
                // to section5/prompt-45.md. Both libraries get the same names and texts.
                fs::path file = scratch / ("lib" + std::to_string(library)) / ("section" + std::to_string(i % 20)) /
                                ("prompt-" + std::to_string(i) + ".md");
                fs::create_directories(file.parent_path());
                // The temporary stream closes at the end of the statement, so each file is written
                // out before the next is begun.
                std::ofstream(file, std::ios::binary) << promptText(i, 10 * 1024);
            }
        for (int library = 0; library < 2; ++library)
            libraries.push_back({vexo::UUID::random(), "Bench", (scratch / ("lib" + std::to_string(library))).string(),
                                 std::nullopt});
    }
    std::vector<Prompt> scanAll() const {
        std::vector<Prompt> all;
        for (const PromptLibrary& library : libraries) {
            std::vector<Prompt> found = scan(library);
            all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        return all;
    }

    vexo::testing::ScratchFolder scratch;
    std::vector<PromptLibrary> libraries;
};

// Built on the first call, whichever benchmark makes it, and kept until the program ends. The
// callers ask for it before their timed loops, so writing the files is not measured.
Libraries& shared() {
    static Libraries made;
    return made;
}

void WarmScan(benchmark::State& state) {
    Libraries& libraries = shared();
    libraries.scanAll();  // warm the page cache
    for (auto _ : state) benchmark::DoNotOptimize(libraries.scanAll());
}
// Wall time, to compare with FindAndCat, whose work happens in child processes that this process's
// CPU time leaves out.
BENCHMARK(WarmScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void FindAndCat(benchmark::State& state) {
    Libraries& libraries = shared();
    // The plus sign hands cat many files at once, so the floor is mostly reading and not starting
    // a process per file.
    const std::string command = "find '" + (libraries.scratch / "lib0").string() + "' '" +
                                (libraries.scratch / "lib1").string() + "' -name '*.md' -exec cat {} + >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::testing::runProgram({"/bin/sh", "-c", command}, libraries.scratch.path()));
}
BENCHMARK(FindAndCat)->Unit(benchmark::kMillisecond)->UseRealTime();

void SearchMatchingNothing(benchmark::State& state) {
    // The library may call this function several times while it settles the number of passes;
    // being static, the prompts are scanned only once.
    static const std::vector<Prompt> prompts = shared().scanAll();
    for (auto _ : state) {
        // Preparing the query is timed too, as a keystroke pays for it.
        const std::string query = searchQuery(" Zebra crossing ");
        std::size_t shown = 0;
        for (const Prompt& prompt : prompts) shown += matches(prompt, query);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(SearchMatchingNothing)->Unit(benchmark::kMillisecond);

void PlainFindPass(benchmark::State& state) {
    static const std::vector<Prompt> prompts = shared().scanAll();
    const std::string query = "zebra crossing";
    for (auto _ : state) {
        std::size_t shown = 0;
        // No prompt written here holds the words, so no find ends the chain early and all three
        // texts are searched to their end.
        for (const Prompt& prompt : prompts)
            shown += prompt.searchable.title.find(query) != std::string::npos ||
                     prompt.searchable.relative.find(query) != std::string::npos ||
                     prompt.searchable.body.find(query) != std::string::npos;
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(PlainFindPass)->Unit(benchmark::kMillisecond);

// One string for both restyling benchmarks, so that they work over the same 102,400 bytes.
const std::string& largePrompt() {
    static const std::string text = promptText(1, 100 * 1024);
    return text;
}

void Restyle100KB(benchmark::State& state) {
    const vexo::Appearance appearance = vexo::Appearance::system();
    vexo::ui::TextStorage storage;
    // Filled once, outside the timing; every pass after the first restyles a storage that has
    // already been styled.
    storage.replaceCharacters({0, 0}, vexo::ui::utf16(largePrompt()), {});
    for (auto _ : state) MarkdownStyle::apply(storage, largePrompt(), appearance);
}
BENCHMARK(Restyle100KB)->Unit(benchmark::kMillisecond);

void SevenPatternPasses(benchmark::State& state) {
    const std::vector<const vexo::base::Regex*> patterns = MarkdownStyle::patterns();
    for (auto _ : state)
        for (const vexo::base::Regex* pattern : patterns) benchmark::DoNotOptimize(pattern->allMatches(largePrompt()));
}
BENCHMARK(SevenPatternPasses)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cuebook

BENCHMARK_MAIN();
