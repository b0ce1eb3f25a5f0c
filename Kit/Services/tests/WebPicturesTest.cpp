// Pictures from web addresses against a loopback server: fetched once, scaled, kept within the
// cache's bounds; what gives no picture is remembered until its retry time on the manual clock.

#include "Kit/WebPictures.h"

#include "Images/Bitmap.h"
#include "Images/EncodedImage.h"
#include "Runtime/Observable.h"
#include "Testing/FakeHost.h"
#include "TestSupport/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vexo {
namespace {

using namespace std::chrono_literals;
using Picture = std::shared_ptr<const images::EncodedImage>;
using testing::LoopbackServer;

// Runs WebPictures against a loopback server and judges it by the picture returned and by the
// number of requests received. pngOf makes the bodies to serve; fetched asks for a picture, waits
// until an observable read during that call changes, then asks again. Tests set an answer before
// each fetch expected to reach the server, while a direct call to picture checks what is already
// remembered. The retry time passes when a test advances the loop's clock, but the wait for the
// network has a deadline in real time.
std::string pngOf(int width, int height) {
    // Four bytes a pixel, all 200. The cast stands first so that the whole product is computed as
    // size_t, not int.
    images::Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 200)};
    std::optional<std::vector<std::uint8_t>> png = images::encodePNG(bitmap);
    return std::string(png->begin(), png->end());
}

// Records the observables a body reads, as a view layer does to know when to evaluate again.
struct WebPictureReads final : rt::ReadTracker {
    // Borrowed pointers: the observables must outlive the wait in fetched.
    std::vector<rt::ObservableBase*> read;
    void didRead(rt::ObservableBase& observable) override { read.push_back(&observable); }
};

class WebPicturesTest : public ::testing::Test {
protected:
    URL address(const std::string& path) const { return URL(server.origin() + path); }

    // Asks as a view's body would; when told "nothing yet", waits until the loader says to look
    // again (the fetch ends on other threads, so the loop turns in short slices) and asks again.
    Picture fetched(WebPictures& pictures, const URL& url, int side = 16) {
        WebPictureReads reads;
        Picture picture;
        {
            // The block ends the tracking after the first request, so only what that call read is
            // waited on.
            rt::TrackReads tracking(reads);
            picture = pictures.picture(url, side, side);
        }
        if (picture) return picture;
        EXPECT_FALSE(reads.read.empty()) << "a body told nothing yet is never told to look again";
        bool told = false;
        std::vector<rt::Off> observing;
        // The callbacks set a local by reference, so each observation has to be ended below before
        // the function returns.
        for (rt::ObservableBase* observable : reads.read) observing.push_back(observable->onChange([&] { told = true; }));
        // Real time, because the fetch runs on other threads and advancing the manual clock would
        // not hurry it. The minute only bounds a fetch that hangs; the wait stops once told is
        // set.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!told && std::chrono::steady_clock::now() < deadline) fixture.loop.runUntil([&] { return told; }, 20ms);
        for (rt::Off& off : observing) off();
        EXPECT_TRUE(told) << url.string();
        // Null here means that the fetch ended without a picture, which the failure cases count
        // on.
        return pictures.picture(url, side, side);
    }

    testing::FakeHost::Fixture fixture;
    LoopbackServer server;
};

TEST_F(WebPicturesTest, APictureIsFetchedOnceScaledToItsSizeAndKept) {
    WebPictures pictures;
    server.answer({200, pngOf(64, 32), "image/png"});
    Picture picture = fetched(pictures, address("/a.png"));
    ASSERT_NE(picture, nullptr);
    // 64 by 32 fitted into a 16 by 16 box keeps its proportions: both sides are divided by 4,
    // giving 16 by 8.
    EXPECT_EQ(picture->width, 16);
    EXPECT_EQ(picture->height, 8);
    // The same pointer, not just an equal picture: the second request is met from the cache.
    EXPECT_EQ(pictures.picture(address("/a.png"), 16, 16), picture);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].target, "/a.png");
}

TEST_F(WebPicturesTest, WhatGivesNoPictureIsRememberedUntilItsRetryTime) {
    WebPictures pictures({.maxBytes = 4096, .maxSide = 64, .maxPixels = 4000, .retryAfter = 60});
    struct Case {
        std::string path;
        std::optional<LoopbackServer::Answer> answer;  // none: nothing is sent
    };
    // /missing has a valid picture as its body, so the status alone must rule it out. /wide is one
    // over maxSide. /many keeps both sides within 64, but 64 × 63 = 4032 exceeds the 4000 pixels
    // allowed. /large is a small picture with 5000 bytes added, which takes it past maxBytes.
    const std::vector<Case> cases = {
        {"/missing", LoopbackServer::Answer{404, pngOf(8, 8), "image/png"}},
        {"/text", LoopbackServer::Answer{200, "no picture here", "text/plain"}},
        {"/wide", LoopbackServer::Answer{200, pngOf(65, 8), "image/png"}},
        {"/many", LoopbackServer::Answer{200, pngOf(64, 63), "image/png"}},
        {"/large", LoopbackServer::Answer{200, pngOf(8, 8) + std::string(5000, 'x'), "image/png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.answer(*c.answer);
        EXPECT_EQ(fetched(pictures, address(c.path)), nullptr);
    }
    // A file URL gives no picture and sends no request, so the count below equals the served cases
    // alone.
    EXPECT_EQ(fetched(pictures, URL("file:///etc/hostname")), nullptr);
    const std::size_t requests = server.received().size();
    EXPECT_EQ(requests, cases.size());

    // The clock hasn't been advanced, so asking again must give null without reaching the server.
    for (const Case& c : cases) EXPECT_EQ(pictures.picture(address(c.path), 16, 16), nullptr);
    EXPECT_EQ(server.received().size(), requests);
    // Exactly retryAfter: the retry is due at the limit itself, not only beyond it.
    fixture.loop.advance(60s);
    server.answer({200, pngOf(8, 8), "image/png"});
    EXPECT_NE(fetched(pictures, address("/missing")), nullptr);
    EXPECT_EQ(server.received().size(), requests + 1);
}

TEST_F(WebPicturesTest, TheCacheLetsThePictureUsedLongestAgoGo) {
    WebPictures pictures({.countLimit = 2});
    for (const char* path : {"/a", "/b"}) {
        server.answer({200, pngOf(8, 8), "image/png"});
        ASSERT_NE(fetched(pictures, address(path)), nullptr);
    }
    // Using /a again leaves /b as the one used longest ago. With room for two, storing /c then
    // drops /b, although /a was fetched first.
    ASSERT_NE(pictures.picture(address("/a"), 16, 16), nullptr);
    server.answer({200, pngOf(8, 8), "image/png"});
    ASSERT_NE(fetched(pictures, address("/c")), nullptr);
    EXPECT_NE(pictures.picture(address("/a"), 16, 16), nullptr);
    // One request each for /a, /b and /c; the look at /a just above added none.
    EXPECT_EQ(server.received().size(), 3u);

    server.answer({200, pngOf(8, 8), "image/png"});
    EXPECT_NE(fetched(pictures, address("/b")), nullptr);
    // A fourth request shows that /b had really been let go.
    EXPECT_EQ(server.received().size(), 4u);
}

}  // namespace
}  // namespace vexo
