// A window's frames, captured on a thread of the stream's own and handed to the main loop.

#include "Windows/CaptureStream.h"

#include <chrono>

namespace vexo::windows {

namespace {

constexpr auto frameInterval = std::chrono::microseconds(1'000'000 / 60);
constexpr int framesInFlight = 3;
// A second of captures that give no pixels ends the stream, as a window gone does.
constexpr int failuresInARow = 60;

}  // namespace

std::unique_ptr<CaptureStream> CaptureStream::start(const std::string& displayName, std::uint32_t window,
                                                    rt::MainLoop& loop, OnFrame onFrame, std::function<void()> ended) {
    std::unique_ptr<WindowCapture> capture = WindowCapture::open(displayName, window);
    if (!capture) return nullptr;
    std::unique_ptr<CaptureStream> stream(new CaptureStream());
    stream->shared_ = std::make_shared<Shared>();
    stream->shared_->onFrame = std::move(onFrame);
    stream->shared_->ended = std::move(ended);
    stream->thread_ = std::thread(&CaptureStream::run, std::move(capture), stream->shared_, loop.poster());
    return stream;
}

CaptureStream::~CaptureStream() { stop(); }

void CaptureStream::stop() {
    if (!shared_) return;
    shared_->stopping = true;
    if (thread_.joinable()) thread_.join();
}

void CaptureStream::run(std::unique_ptr<WindowCapture> capture, std::shared_ptr<Shared> shared, rt::Poster poster) {
    auto next = std::chrono::steady_clock::now();
    int failures = 0;
    while (!shared->stopping) {
        next += frameInterval;
        // A slow main loop skips frames here rather than piling them up.
        if (shared->inFlight < framesInFlight) {
            auto frame = std::make_shared<CapturedFrame>();
            WindowCapture::Outcome outcome = capture->capture(*frame);
            failures = outcome == WindowCapture::Outcome::failed ? failures + 1 : 0;
            if (outcome == WindowCapture::Outcome::gone || failures >= failuresInARow) {
                poster.post([shared] {
                    if (!shared->stopping && shared->ended) shared->ended();
                });
                return;
            }
            if (outcome == WindowCapture::Outcome::captured) {
                ++shared->inFlight;
                std::shared_ptr<const CapturedFrame> shown = std::move(frame);
                poster.post([shared, shown] {
                    --shared->inFlight;
                    if (!shared->stopping && shared->onFrame) shared->onFrame(shown);
                });
            }
        }
        auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace vexo::windows
