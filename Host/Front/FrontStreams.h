#pragma once

// The views of the web front that show a stream of frames rather than HTML: web pages
// (web::WebPageView, the kit's web surfaces) and window mirrors (MirrorView). Their frames go to
// the pages as binary WebSocket messages, and the pointer, wheel and keys the person uses on them
// come back here. A binary frame message is a 16-byte header (the surface's key, the format, the
// width and the height, little-endian 32-bit numbers) and the picture as a JPEG file (a web page's
// as the engine painted it, a mirror's encoded here). Main thread.

#include "Runtime/Off.h"
#include "UI/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vexo::ui {
class NativeView;
}

namespace vexo::host {

enum class FrameFormat : std::uint32_t { jpeg = 1 };

// Whether the view shows a stream of frames.
bool streamsFrames(const ui::NativeView& view);
// Calls `changed` at each new frame of a streaming view; nothing for other views.
rt::Off observeFrames(ui::NativeView& view, std::function<void()> changed);
// The view's latest frame as a binary message for the surface `key`; none before the first.
std::optional<std::string> frameMessage(const ui::NativeView& view, std::uint64_t key);

// What the person did with the pointer on a streaming view; points in the view as the page shows
// it, whose size the view takes first.
struct StreamPointer {
    enum class Kind { down, up, move, wheel };
    Kind kind = Kind::move;
    int button = 0;  // 0 main, 1 middle, 2 secondary: the browser's numbering
    int clicks = 1;
    ui::Point at;
    ui::Size size;
    double deltaX = 0;  // wheel, in the browser's pixels, positive right and down
    double deltaY = 0;
};
// False when the view does not stream.
bool streamPointer(ui::NativeView& view, const StreamPointer& pointer);

// A key on a streaming view: the browser's key name ("Enter", "a"), its physical code ("KeyA"),
// the text it types, and whether it went down or up. False when the view does not stream.
bool streamKey(ui::NativeView& view, const std::string& name, const std::string& code, const std::string& text, bool down);

// The view takes the size the page shows it at.
void fitStream(ui::NativeView& view, ui::Size size);

}  // namespace vexo::host
