#pragma once

// A live mirror of one window of another application inside a view of the host: it captures that
// window while its view is shown, puts each frame into the view, follows the window's title and
// size once a second, notices when the window goes (at once when its stream ends, else at the
// next check) and reattaches to another window of the same application, keeps frame and latency
// statistics, and tells observers about window and phase changes. Its view forwards the user's
// pointer and keys to the mirrored window.
//
// Made through PluginScope::windowMirror, which tears it down with the scope. Held through
// std::shared_ptr; main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/MirrorWindow.h"

#include "UI/Geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vexo {

namespace windows {
class CaptureStream;
struct CapturedFrame;
}  // namespace windows

class MirrorView;

class VEXO_EXPORT WindowMirror : public std::enable_shared_from_this<WindowMirror> {
    struct Key {};

public:
    enum class Phase { stopped, starting, streaming, lost, needsScreenRecording };

    struct Event {
        std::variant<MirrorWindow, Phase> value;  // the new target, or the new phase
    };

    struct Stats {
        std::int64_t frames = 0;
        double meanLatency = 0;  // milliseconds from capture to the view
        double maxLatency = 0;
        std::chrono::steady_clock::time_point startedAt;

        // Frames per second since streaming began; 0 before the first counted frame.
        double fps(std::chrono::steady_clock::time_point now) const;
    };

    using Log = std::function<void(const std::string& event, const std::string& message)>;

    static std::shared_ptr<WindowMirror> make(MirrorWindow target, Log log);
    WindowMirror(Key, MirrorWindow target, Log log);
    ~WindowMirror();
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    const MirrorWindow& target() const { return target_; }
    Phase phase() const { return phase_; }
    const Stats& stats() const { return stats_; }
    bool hasFrame() const { return hasFrame_; }
    std::shared_ptr<NativeView> view() const;
    const std::shared_ptr<MirrorView>& mirrorView() const { return mirror_; }

    // For every later event, until `scope` is disposed.
    void observe(PluginScope& scope, std::function<void(const Event&)> handler);
    void retarget(const MirrorWindow& window);
    // Stops for good: no capture, no checks, no observers; the view lets go of the mirror.
    void tearDown();

    // What the view uses.
    bool shown() const { return shown_; }
    void setShown(bool shown) { shown_ = shown; }
    void start();
    void stop();
    void resize();
    void check();
    // A point of the view (origin at its top left) on the screen; nothing in the letterbox margins.
    std::optional<ui::Point> globalPoint(ui::Point point) const;
    void showForTesting(std::chrono::steady_clock::time_point capturedAt);

    // The stream size for a window of `window` points in a view of `box` points at `scale`.
    static ui::Size pixels(ui::Size window, ui::Size box, double scale);
    // Phase names as the tabs show them.
    static std::string_view toString(Phase phase);

private:
    void setPhase(Phase phase);
    void send(const Event& event);
    void stream();
    void show(std::shared_ptr<const windows::CapturedFrame> frame);
    void count(std::chrono::steady_clock::time_point capturedAt);
    void streamEnded(std::uint64_t token);
    void log(const std::string& event, const std::string& message) const;

    MirrorWindow target_;
    Phase phase_ = Phase::stopped;
    Stats stats_;
    bool hasFrame_ = false;
    std::shared_ptr<MirrorView> mirror_;
    Off timer_;
    std::unique_ptr<windows::CaptureStream> stream_;
    std::uint64_t token_ = 0;
    bool shown_ = false;
    ui::Size streamedPixels_;
    double pixelScale_ = 1;
    std::map<std::int64_t, std::function<void(const Event&)>> handlers_;
    std::int64_t nextHandler_ = 0;
    Log log_;
};

}  // namespace vexo
