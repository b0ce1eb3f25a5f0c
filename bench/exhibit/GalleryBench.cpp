// The gallery's reads: `shown` with a search text over 10,000 records from 2,000 threads, against
// one plain pass of `base::containsCaseInsensitive` over the same texts; and the memory that 200
// held thumbnails of 600 × 375 add.

#include "Gallery/GalleryModel.h"
#include "Library.h"
#include "Thumbnails/Thumbnails.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeThreads.h"

#include "Base/CaseFolding.h"
#include "Images/Bitmap.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>
#include <string>

using namespace vexo;

namespace {

// Times two ways of searching the same generated records, then measures the heap taken by
// thumbnails. GalleryBenchWorld builds the threads, the stored records and the model over them;
// ShownWithQuery asks that model, while ContainsPass reads the library's records directly and
// searches the texts itself. Both report how many records they kept, so their results can be
// compared as well as their times. HeldThumbnails needs no such world: it feeds pictures made in
// advance through a fake snapshot source and compares heap readings from before and after.
constexpr std::size_t galleryBenchRecords = 10'000;
constexpr std::size_t galleryBenchThreads = 2'000;
// Differs in case from the "region" in the thread titles, so only a search that ignores case finds
// it.
constexpr const char* galleryBenchQuery = "Region 1234";

// The heap in use (resident growth would miss blocks freed earlier and taken again).
double galleryBenchHeapMegabytes() {
    struct mallinfo2 info = ::mallinfo2();
    // Large blocks are mapped on their own and are counted in hblkhd, not in uordblks, so both are
    // needed.
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The large base keeps the last group at twelve digits: thread 7 ends in 100000000007.
std::string galleryBenchThread(std::size_t i) { return "019a2b3c-0000-7000-8000-" + std::to_string(100'000'000'000 + i); }

// The records and threads; record i belongs to thread i modulo 2,000, whose title names its region.
struct GalleryBenchWorld {
    // Declared first, so it is built before the other members and destroyed after them.
    testing::FakeHost::Fixture loop;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeThreads> threads = std::make_shared<testing::FakeThreads>();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<exhibit::Library> library;
    std::shared_ptr<exhibit::Thumbnails> thumbnails;
    std::shared_ptr<exhibit::GalleryModel> model;

    GalleryBenchWorld() {
        std::vector<ThreadSummary> summaries;
        for (std::size_t i = 0; i < galleryBenchThreads; ++i)
            summaries.push_back(ThreadSummary{galleryBenchThread(i), "claude", "Quarterly figures for region " + std::to_string(i),
                                              "/home/ada/work/project-" + std::to_string(i % 40), Date(), std::nullopt, std::nullopt});
        threads->publish(summaries, "threads");
        host->threadsService = threads;
        std::vector<exhibit::Published> records;
        for (std::size_t i = 0; i < galleryBenchRecords; ++i) {
            exhibit::Published record;
            record.id = "record-" + std::to_string(i);
            // 10,000 records over 2,000 threads give each thread five: thread 1234 has records
            // 1234, 3234, 5234, 7234 and 9234.
            record.thread = galleryBenchThread(i % galleryBenchThreads);
            record.name = "Report " + std::to_string(i);
            record.preview = "report-" + std::to_string(i);
            record.source = "/home/ada/work/project-" + std::to_string(i % 40) + "/out/report-" + std::to_string(i) + ".html";
            record.url = URL("https://pages.forgely.test/previews/ada/artifacts/report-" + std::to_string(i) + "/");
            record.deploymentURL = record.url;
            record.home = "ada/vexo-artifacts \u00B7 artifacts";
            record.revisions = 1 + static_cast<std::int64_t>(i % 3);
            // One minute apart and rising with the index, so no two records share a time.
            record.publishedAt = Date() + std::chrono::seconds(1'760'000'000 + static_cast<std::int64_t>(i) * 60);
            records.push_back(std::move(record));
        }
        // Nothing below hands the records to the library directly; this stored entry is their way
        // in, so it is written before the scope and the library are made.
        host->storage[{"artifacts", "published"}] = encodeJSON(records);
        scope = host->makeScope("artifacts");
        library = exhibit::Library::make(scope);
        thumbnails = exhibit::Thumbnails::make(std::nullopt);
        model = std::make_shared<exhibit::GalleryModel>(library, thumbnails, scope);
    }
    // Runs while the members still exist: the work is stopped first, then the loop is drained so
    // that nothing queued is left to run against destroyed objects.
    ~GalleryBenchWorld() {
        thumbnails->stop();
        scope->dispose();
        loop.loop.runUntilIdle();
    }
};

void ShownWithQuery(benchmark::State& state) {
    GalleryBenchWorld world;
    // Set once, outside the timed loop, so the iterations repeat the read under an unchanged
    // query.
    world.model->query.set(galleryBenchQuery);
    std::size_t kept = 0;
    for (auto _ : state) {
        std::vector<exhibit::Published> shown = world.model->shown();
        kept = shown.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(ShownWithQuery)->Unit(benchmark::kMillisecond);

// The same texts each record is searched by (its name, its source and its thread's title), each
// looked at once.
void ContainsPass(benchmark::State& state) {
    GalleryBenchWorld world;
    const std::vector<exhibit::Published>& records = world.library->all.peek();
    std::vector<std::string> titles;
    // Must follow the title formula in GalleryBenchWorld. Looking up each record's title in
    // advance keeps the thread lookup out of the timed pass.
    for (std::size_t i = 0; i < galleryBenchRecords; ++i) titles.push_back("Quarterly figures for region " + std::to_string(i % galleryBenchThreads));
    std::size_t kept = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one pass and not the sum of them.
        kept = 0;
        // Stops at the first text that matches, so a record that does not match costs three
        // searches. Only titles can match this query, which keeps the five records of thread 1234.
        for (std::size_t i = 0; i < records.size(); ++i)
            if (base::containsCaseInsensitive(records[i].name, galleryBenchQuery) ||
                base::containsCaseInsensitive(records[i].source, galleryBenchQuery) ||
                base::containsCaseInsensitive(titles[i], galleryBenchQuery))
                ++kept;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(ContainsPass)->Unit(benchmark::kMillisecond);

// A page-like picture of 600 × 375: a coloured header and rows of text-like noise, each picture
// its own (so it compresses as a rendered page does, not as a flat colour).
images::EncodedImage galleryBenchPicture(std::mt19937& random) {
    constexpr int width = 600, height = 375;
    // Starts as opaque white: 600 × 375 × 4 = 900,000 bytes, all 255. The drawing below changes
    // only the three colour bytes, so alpha stays full.
    images::Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 255)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &bitmap.rgba[static_cast<std::size_t>((y * width + x) * 4)];
            if (y < 60) {
                pixel[0] = 31, pixel[1] = 111, pixel[2] = 235;
            } else if (y % 20 < 12 && x > 30 && x < 560 && random() % 3 == 0) {
                pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(40 + random() % 80);
            }
        }
    std::vector<std::uint8_t> png = *images::encodePNG(bitmap);
    return images::EncodedImage{"image/png", std::move(png), width, height};
}

// Answers every address with a picture made in advance.
class GalleryBenchSnapshots : public exhibit::PageSnapshots {
public:
    std::vector<images::EncodedImage> pictures;
    // Shared by the three calls, which ignore the address and hand out the pictures in turn,
    // wrapping at the end. The list must not be empty, since its size is the divisor.
    std::size_t next = 0;
    rt::Task<exhibit::Snapshot> file(std::string) override { co_return pictures[next++ % pictures.size()]; }
    rt::Task<exhibit::Snapshot> html(std::string, std::string) override { co_return pictures[next++ % pictures.size()]; }
    rt::Task<exhibit::Snapshot> url(std::string) override { co_return pictures[next++ % pictures.size()]; }
};

void HeldThumbnails(benchmark::State& state) {
    constexpr std::size_t count = 200;
    auto snapshots = std::make_shared<GalleryBenchSnapshots>();
    // The fixed seed gives the same pictures on every run; one generator carried through all of
    // them makes each differ from the last.
    std::mt19937 random(44);
    for (std::size_t i = 0; i < count; ++i) snapshots->pictures.push_back(galleryBenchPicture(random));
    double bytes = 0;
    for (const images::EncodedImage& picture : snapshots->pictures) bytes += static_cast<double>(picture.bytes.size());
    double growth = 0;
    for (auto _ : state) {
        testing::FakeHost::Fixture loop;
        snapshots->next = 0;
        // Read after the source pictures were made, so those are not part of the growth.
        double before = galleryBenchHeapMegabytes();
        auto thumbnails = exhibit::Thumbnails::make(std::nullopt, [snapshots] { return snapshots; });
        std::vector<exhibit::Published> records(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Public with no source: drawn from the published address.
            records[i].id = "held-" + std::to_string(i);
            records[i].source = "/nowhere/held-" + std::to_string(i) + ".html";
            records[i].url = URL("https://pages.forgely.test/held-" + std::to_string(i) + "/");
            records[i].isPublic = true;
            thumbnails->image(records[i]);
        }
        // The images are made by work on this loop, so it has to run until all 200 are there.
        loop.loop.runUntil([&] { return thumbnails->images.peek().size() == count; });
        growth = std::max(growth, galleryBenchHeapMegabytes() - before);
        // A wait that ended early would leave too few images and a figure that looks too good, so
        // the run is marked as an error.
        if (thumbnails->images.peek().size() != count) state.SkipWithError("not every thumbnail was made");
        thumbnails->stop();
        loop.loop.runUntilIdle();
    }
    state.counters["heldMB"] = growth;
    // The mean encoded size, to set against heldMB. The same 200 pictures as raw pixels would take
    // 180,000,000 bytes, about 172 MB.
    state.counters["pngKB"] = bytes / static_cast<double>(count) / 1024.0;
}
// One pass is enough, because the result is the memory held and not an averaged time.
BENCHMARK(HeldThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
