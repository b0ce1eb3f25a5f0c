#pragma once

// A live stream of one window's pixels: a thread of its own captures the window at most 60 times a
// second on its own connection and posts each frame to the main loop, keeping at most three frames
// in flight (a slow main loop skips frames rather than piling them up). When the window is gone or
// no longer shown the stream ends once with `ended`. Stopping (or destroying) joins the thread;
// nothing is posted after that. Made and stopped on the main thread.

#include "Windows/WindowServer.h"

#include "Runtime/MainLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vexo::windows {

class CaptureStream {
public:
    using OnFrame = std::function<void(std::shared_ptr<const CapturedFrame>)>;

    // Null when the display cannot be opened.
    static std::unique_ptr<CaptureStream> start(const std::string& displayName, std::uint32_t window, rt::MainLoop& loop,
                                                OnFrame onFrame, std::function<void()> ended);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    void stop();

private:
    struct Shared {
        std::atomic<bool> stopping{false};
        std::atomic<int> inFlight{0};
        OnFrame onFrame;
        std::function<void()> ended;
    };

    CaptureStream() = default;
    static void run(std::unique_ptr<WindowCapture> capture, std::shared_ptr<Shared> shared, rt::Poster poster);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace vexo::windows
