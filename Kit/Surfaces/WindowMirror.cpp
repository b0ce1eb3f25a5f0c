// A live window mirror: its phases, capture stream, statistics, once-a-second follow and reattach.

#include "Kit/WindowMirror.h"

#include "Kit/MainThread.h"
#include "Kit/MirrorView.h"
#include "Kit/PluginScope.h"
#include "Kit/WindowMirrors.h"

#include "Windows/CaptureStream.h"
#include "Windows/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace vexo {

// Shows the live picture of another window and follows that window as it changes, goes or comes
// back. start() looks the target up on a later loop turn, stream() opens the capture, and show()
// hands frames to the view and has them counted. A one-second timer runs check(), which refreshes
// the target, restarts a capture or seeks a replacement window. start() and stop() change token_,
// so that a pending lookup or end-of-stream callback from an earlier run is ignored.
double WindowMirror::Stats::fps(std::chrono::steady_clock::time_point now) const {
    if (frames < 1) return 0;
    // The floor avoids dividing by zero: one frame at the very start reads as 1000 fps.
    double seconds = std::max(0.001, std::chrono::duration<double>(now - startedAt).count());
    return static_cast<double>(frames) / seconds;
}

// The owner link and the timer need a weak pointer to the finished object, so they are set here
// and not in the constructor.
std::shared_ptr<WindowMirror> WindowMirror::make(MirrorWindow target, Log log) {
    auto mirror = std::make_shared<WindowMirror>(Key{}, std::move(target), std::move(log));
    mirror->mirror_->setOwner(mirror);
    mirror->timer_ = MainThread::loop().every(std::chrono::seconds(1), [weak = std::weak_ptr<WindowMirror>(mirror)] {
        if (auto self = weak.lock()) self->check();
    });
    return mirror;
}

WindowMirror::WindowMirror(Key, MirrorWindow target, Log log)
    : target_(std::move(target)), mirror_(std::make_shared<MirrorView>()), log_(std::move(log)) {
    stats_.startedAt = std::chrono::steady_clock::now();
}

WindowMirror::~WindowMirror() {
    if (timer_) timer_();
    if (stream_) stream_->stop();
}

std::shared_ptr<NativeView> WindowMirror::view() const { return mirror_; }

void WindowMirror::observe(PluginScope& scope, std::function<void(const Event&)> handler) {
    std::int64_t id = ++nextHandler_;
    handlers_[id] = std::move(handler);
    if (scope.isDisposed()) {
        handlers_.erase(id);
        return;
    }
    scope.onDispose([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) self->handlers_.erase(id);
    });
}

void WindowMirror::setPhase(Phase phase) {
    // Observers hear of changes only, and the new phase is stored before they are called.
    if (phase == phase_) return;
    phase_ = phase;
    send(Event{phase});
}

void WindowMirror::send(const Event& event) {
    // Copied and looked up again because a handler may dispose a scope, which erases entries.
    auto handlers = handlers_;
    for (auto& [id, handler] : handlers)
        if (handler && handlers_.contains(id)) handler(event);
}

void WindowMirror::log(const std::string& event, const std::string& message) const {
    if (log_) log_(event, message);
}

void WindowMirror::start() {
    // An empty timer_ also marks a mirror that was torn down; it does not start again.
    if (!shown_ || !timer_) return;
    if (!WindowMirrors::has(MirrorGrant::screenRecording)) {
        setPhase(Phase::needsScreenRecording);
        return;
    }
    if (target_.windowID == 0) {
        setPhase(Phase::lost);
        return;
    }
    std::uint64_t token = ++token_;
    // A lost mirror stays lost during the lookup, so the retries do not flip observers between
    // starting and lost.
    if (phase_ != Phase::lost) setPhase(Phase::starting);
    // The window is looked up on a turn of its own; a stop or a newer start meanwhile drops it.
    MainThread::loop().post([weak = weak_from_this(), token, id = target_.windowID] {
        auto self = weak.lock();
        if (!self || self->token_ != token) return;
        if (WindowMirrors::find(id)) {
            self->stream();
            return;
        }
        std::string reason = windows::WindowServer::shared() ? "window not shareable" : "no window server (DISPLAY names none that answers)";
        self->log("mirror.error", "window " + std::to_string(id) + ": " + reason);
        self->setPhase(Phase::lost);
    });
}

void WindowMirror::stream() {
    std::shared_ptr<windows::WindowServer> server = windows::WindowServer::shared();
    const std::uint64_t token = token_;
    std::weak_ptr<WindowMirror> weak = weak_from_this();
    std::unique_ptr<windows::CaptureStream> started;
    if (server)
        started = windows::CaptureStream::start(
            server->displayName(), target_.windowID, MainThread::loop(),
            [weak](std::shared_ptr<const windows::CapturedFrame> frame) {
                if (auto self = weak.lock()) self->show(std::move(frame));
            },
            [weak, token] {
                if (auto self = weak.lock()) self->streamEnded(token);
            });
    if (!started) {
        log("mirror.error", "cannot capture from the window server");
        setPhase(Phase::lost);
        return;
    }
    log("mirror.start", target_.appName + " window " + std::to_string(target_.windowID));
    if (stream_) stream_->stop();
    stream_ = std::move(started);
    pixelScale_ = 1;  // the X server's points are pixels
    streamedPixels_ = pixels(target_.frame.size, mirror_->frame().size, pixelScale_);
    // Statistics cover the current capture only, so fps() does not average over earlier ones.
    stats_ = Stats{};
    stats_.startedAt = std::chrono::steady_clock::now();
    // Comes last because show() drops frames until the phase is streaming; by then stream_ and the
    // statistics belong to the new capture.
    setPhase(Phase::streaming);
}

void WindowMirror::show(std::shared_ptr<const windows::CapturedFrame> frame) {
    if (!stream_ || phase_ != Phase::streaming) return;
    // Read before the frame is moved into the view.
    std::chrono::steady_clock::time_point capturedAt = frame->capturedAt;
    mirror_->setPicture(std::move(frame));
    hasFrame_ = true;
    count(capturedAt);
}

void WindowMirror::showForTesting(std::chrono::steady_clock::time_point capturedAt) {
    hasFrame_ = true;
    // A default time point means no capture time was given: the frame is noted but not counted.
    if (capturedAt != std::chrono::steady_clock::time_point{}) count(capturedAt);
}

void WindowMirror::count(std::chrono::steady_clock::time_point capturedAt) {
    double latency = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - capturedAt).count();
    stats_.frames += 1;
    // A running mean without stored samples: latencies 10, 20 and 60 give 10, then 10 + 10/2 = 15,
    // then 15 + 45/3 = 30. The frame count is raised first, so the divisor is at least 1.
    stats_.meanLatency += (latency - stats_.meanLatency) / static_cast<double>(stats_.frames);
    if (latency >= stats_.maxLatency) stats_.maxLatency = latency;
}

void WindowMirror::streamEnded(std::uint64_t token) {
    // A stop or newer start has changed the token, so this end belongs to a stream already given
    // up.
    if (token != token_) return;
    // The window went or stopped showing: the stream is over, and its last frame is no live picture.
    if (stream_) std::exchange(stream_, nullptr)->stop();
    check();
    // If the window is gone, check() has already moved the phase off streaming.
    if (phase_ == Phase::streaming) {
        // Still there (a brief failure): capture again.
        stop();
        start();
    }
}

void WindowMirror::resize() {
    if (phase_ != Phase::streaming || !stream_) return;
    ui::Size size = pixels(target_.frame.size, mirror_->frame().size, pixelScale_);
    if (size != streamedPixels_) streamedPixels_ = size;
}

void WindowMirror::check() {
    if (!shown_) return;
    // Permission is polled, so the mirror starts by itself once it is granted.
    if (phase_ == Phase::needsScreenRecording) {
        if (WindowMirrors::has(MirrorGrant::screenRecording)) start();
        return;
    }
    if (std::optional<MirrorWindow> found = WindowMirrors::find(target_.windowID)) {
        // A window that only moved sends no event, but its new frame is still stored, since
        // globalPoint() depends on the origin.
        bool changed = found->title != target_.title || found->frame.size != target_.frame.size;
        target_.title = found->title;
        target_.frame = found->frame;
        if (changed) send(Event{target_});
        // Picks up a window that is there again under the same id. A mirror that is starting is
        // left alone, so its pending lookup is not restarted.
        if (phase_ == Phase::lost || phase_ == Phase::stopped) start();
        resize();
        return;
    }
    // Done once on the way into lost, so the loss is logged once; the search for a replacement
    // below repeats with each check.
    if (phase_ != Phase::lost) {
        stop();
        setPhase(Phase::lost);
        log("mirror.lost", "window " + std::to_string(target_.windowID));
    }
    if (!target_.bundleID) return;
    // Needs a bundle id; a target without one can return only under its old window id.
    std::optional<MirrorWindow> replacement = WindowMirrors::main(*target_.bundleID, target_.title);
    if (!replacement) return;
    log("mirror.reattach", "window " + std::to_string(replacement->windowID));
    target_ = *replacement;
    send(Event{target_});
    start();
}

// The token changes even when nothing streams, which cancels a lookup that start() has posted. The
// phases lost and needsScreenRecording are kept, as check() acts on them.
void WindowMirror::stop() {
    ++token_;
    if (stream_) std::exchange(stream_, nullptr)->stop();
    if (phase_ == Phase::starting || phase_ == Phase::streaming) setPhase(Phase::stopped);
}

void WindowMirror::retarget(const MirrorWindow& window) {
    // The same window, already live: only its details are replaced and the capture runs on.
    if (window.windowID == target_.windowID && (phase_ == Phase::starting || phase_ == Phase::streaming)) {
        target_ = window;
        send(Event{target_});
        return;
    }
    stop();
    target_ = window;
    hasFrame_ = false;
    // Cleared so that the old window's last picture does not stand in for the new target.
    mirror_->setPicture(nullptr);
    send(Event{target_});
    start();
}

// The timer goes first, which also makes start() refuse if a handler calls it from here. stop()
// runs before the handlers are cleared, so they still receive the stopped phase.
void WindowMirror::tearDown() {
    if (timer_) std::exchange(timer_, {})();
    stop();
    handlers_.clear();
    mirror_->clearOwner();
}

// Undoes the centred, aspect-keeping fit of the window in the view. For an 800 x 400 window at
// (100, 50) in a 400 x 400 box, s is 0.5 and the margin above is 100, so view point (200, 200)
// maps to (400, 200) in the window and (500, 250) globally. Point (200, 50) lies in the margin and
// gives nothing.
std::optional<ui::Point> WindowMirror::globalPoint(ui::Point point) const {
    ui::Size box = mirror_->frame().size;
    double w = target_.frame.size.width, h = target_.frame.size.height;
    if (w <= 0 || h <= 0) return std::nullopt;
    double s = std::min(box.height / h, box.width / w);
    // An empty box gives scale 0, which the lines below would divide by.
    if (s <= 0) return std::nullopt;
    double x = (point.x - (box.width - w * s) / 2) / s;
    double y = (point.y - (box.height - h * s) / 2) / s;
    if (x < 0 || x > w || y < 0 || y > h) return std::nullopt;
    return ui::Point{target_.frame.origin.x + x, target_.frame.origin.y + y};
}

// Shrinks to the box but does not enlarge: a 1600 x 900 window in an 800 x 600 box at scale 1 has
// fit 0.5 and gives 800 x 450. A box without area leaves the window's own size, and each side is
// at least 1.
ui::Size WindowMirror::pixels(ui::Size window, ui::Size box, double scale) {
    if (window.width <= 0 || window.height <= 0) return {1, 1};
    double fit = 1;
    if (box.width > 0 && box.height > 0) fit = std::min({1.0, box.width / window.width, box.height / window.height});
    return {std::max(1.0, std::round(scale * window.width * fit)), std::max(1.0, std::round(scale * window.height * fit))};
}

std::string_view WindowMirror::toString(Phase phase) {
    switch (phase) {
    case Phase::stopped: return "stopped";
    case Phase::starting: return "starting";
    case Phase::streaming: return "streaming";
    case Phase::lost: return "lost";
    case Phase::needsScreenRecording: return "needsScreenRecording";
    }
    // Reached only by a value outside the named phases.
    return "stopped";
}

}  // namespace vexo
