// The deck's pictures read on the pool while the main loop keeps turning: a picture of 8192 by 8192
// pixels refused from its header, one of 4096 by 4096 decoded and scaled, each file read once
// however often it is asked for meanwhile, on a loop on the real clock with a heartbeat.

#include "Deck/Pictures.h"

#include "Kit/MainThread.h"

#include "Testing/LoopHeartbeat.h"

#include "TestSupport/GiveUp.h"
#include "TestSupport/LargePictures.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;

// The processor time a loop turn may take here, under the sanitizers: far
// above a frame, far below what decoding the large picture holds a thread for.
constexpr auto turnBound = 2s;

struct PicturesTest : ::testing::Test {
    vexo::testing::ScratchFolder files;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = files.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
};

TEST_F(PicturesTest, LargePicturesAreReadOnThePoolWhileTheLoopTurns) {
    const std::string huge = write("huge.png", vexo::testing::blackPNG(8192, 8192));
    const std::string large = write("large.png", vexo::testing::blackPNG(4096, 4096));
    const std::size_t reads = Pictures::fileReadsForTesting();

    vexo::testing::LoopHeartbeat heartbeat(loop);
    for (int ask = 0; ask < 3; ++ask) {
        for (const std::string& path : {huge, large}) {
            const Pictures::Loaded loaded = Pictures::load(path, Pictures::tile);
            EXPECT_TRUE(loaded.reading) << path;
            EXPECT_FALSE(loaded.picture) << path;
        }
    }
    EXPECT_EQ(Pictures::fileReadsForTesting(), reads + 2) << "one read a file while it is under way";
    ASSERT_TRUE(loop.runUntil([] { return Pictures::readingForTesting() == 0; }, vexo::testing::kGiveUp));
    EXPECT_GT(heartbeat.beats(), 0u);
    EXPECT_LT(heartbeat.longestBusyTurn(), turnBound)
        << std::chrono::duration_cast<std::chrono::milliseconds>(heartbeat.longestBusyTurn()).count() << " ms";

    const Pictures::Loaded refused = Pictures::load(huge, Pictures::tile);
    EXPECT_FALSE(refused.reading);
    EXPECT_FALSE(refused.picture) << "past the pixel limit: missing";
    const Pictures::Loaded decoded = Pictures::load(large, Pictures::tile);
    EXPECT_FALSE(decoded.reading);
    ASSERT_TRUE(decoded.picture);
    EXPECT_EQ(decoded.picture->width, Pictures::tile.width);
    EXPECT_EQ(decoded.picture->height, Pictures::tile.height);
    EXPECT_EQ(Pictures::fileReadsForTesting(), reads + 2) << "what was read is drawn at once";
}

}  // namespace
}  // namespace vexo::critique
