// Streaming views on the web front's pages: their frames as binary messages, their input.

#include "Front/FrontStreams.h"

#include "Images/Bitmap.h"
#include "Kit/MirrorView.h"
#include "Web/WebPageView.h"
#include "Windows/WindowServer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace vexo::host {

namespace {

// Applies to mirrors alone: a web page's frame arrives already as JPEG and is passed on as it is.
constexpr int mirrorQuality = 80;

// Shifting takes the lowest byte first whatever the host's own byte order, and appends exactly
// four bytes: 640 (0x280) goes out as 80 02 00 00.
void appendFrameNumber(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

// Only the low 32 bits of the key fit in the header, so keys must differ within those bits for
// their surfaces to be told apart.
std::string frameHeader(std::uint64_t key, FrameFormat format, int width, int height) {
    std::string header;
    appendFrameNumber(header, static_cast<std::uint32_t>(key));
    appendFrameNumber(header, static_cast<std::uint32_t>(format));
    appendFrameNumber(header, static_cast<std::uint32_t>(width));
    appendFrameNumber(header, static_cast<std::uint32_t>(height));
    return header;
}

// The X key symbol of a key the browser names: letters and digits by their place on the keyboard
// (Shift comes as a key of its own), the rest by name.
std::optional<std::string> mirrorKeySymbol(const std::string& name, const std::string& code) {
    // "KeyA" gives "a" whether or not Shift is held, so a key's press and release name the same
    // symbol even when Shift changes in between. The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    if (code.size() == 4 && code.starts_with("Key")) return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(code[3]))));
    if (code.size() == 6 && code.starts_with("Digit")) return code.substr(5);
    static const std::map<std::string, std::string> byCode{
        {"Comma", "comma"},         {"Period", "period"},         {"Slash", "slash"},
        {"Semicolon", "semicolon"}, {"Quote", "apostrophe"},      {"BracketLeft", "bracketleft"},
        {"BracketRight", "bracketright"}, {"Backslash", "backslash"}, {"Minus", "minus"},
        {"Equal", "equal"},         {"Backquote", "grave"},       {"Space", "space"},
        {"ShiftLeft", "Shift_L"},   {"ShiftRight", "Shift_R"},    {"ControlLeft", "Control_L"},
        {"ControlRight", "Control_R"}, {"AltLeft", "Alt_L"},      {"AltRight", "Alt_R"},
        {"MetaLeft", "Super_L"},    {"MetaRight", "Super_R"},
    };
    // The code is tried before the name: Shift with the comma key is named "<" but still gives
    // "comma", and only the code tells the left Shift from the right.
    if (auto found = byCode.find(code); found != byCode.end()) return found->second;
    static const std::map<std::string, std::string> byName{
        {"Enter", "Return"},     {"Backspace", "BackSpace"}, {"Tab", "Tab"},       {"Escape", "Escape"},
        {"ArrowLeft", "Left"},   {"ArrowRight", "Right"},    {"ArrowUp", "Up"},    {"ArrowDown", "Down"},
        {"Delete", "Delete"},    {"Home", "Home"},           {"End", "End"},       {"PageUp", "Prior"},
        {"PageDown", "Next"},    {"Insert", "Insert"},
    };
    // Reached by keys whose code is in no table above, so the keypad's Enter (code "NumpadEnter",
    // name "Enter") also gives "Return".
    if (auto found = byName.find(name); found != byName.end()) return found->second;
    // "F5" or "F12" is returned unchanged. A lone "F" fails the length test and "Fn" the digit
    // test.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return name;
    return std::nullopt;
}

}  // namespace

// Recognizes the same two types as the functions below, each of which tests for them itself; a new
// kind of streaming view has to be added to all of them.
bool streamsFrames(const ui::NativeView& view) {
    return dynamic_cast<const web::WebPageView*>(&view) || dynamic_cast<const MirrorView*>(&view);
}

rt::Off observeFrames(ui::NativeView& view, std::function<void()> changed) {
    // `changed` is moved only inside the branch that is taken, so it is still whole when the
    // mirror is tried.
    if (auto* page = dynamic_cast<web::WebPageView*>(&view)) return page->onFrame(std::move(changed));
    if (auto* mirror = dynamic_cast<MirrorView*>(&view)) return mirror->onPicture(std::move(changed));
    return {};
}

std::optional<std::string> frameMessage(const ui::NativeView& view, std::uint64_t key) {
    if (const auto* page = dynamic_cast<const web::WebPageView*>(&view)) {
        const std::optional<web::PageFrame>& frame = page->pageFrame();
        if (!frame || frame->jpeg.empty()) return std::nullopt;
        std::string message = frameHeader(key, FrameFormat::jpeg, frame->width, frame->height);
        message.append(frame->jpeg.begin(), frame->jpeg.end());
        return message;
    }
    if (const auto* mirror = dynamic_cast<const MirrorView*>(&view)) {
        const auto& picture = mirror->picture();
        if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
        // Widened before multiplying: 50000 by 50000 would overflow an int.
        const std::size_t pixels = static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
        // The loop below reads four bytes for each pixel with no gap between rows, so a shorter
        // buffer would be read past its end; 800 by 600 needs 1,920,000 bytes.
        if (picture->bgra.size() < pixels * 4) return std::nullopt;
        images::Bitmap bitmap{picture->width, picture->height, std::vector<std::uint8_t>(pixels * 4)};
        const std::uint8_t* from = picture->bgra.data();
        std::uint8_t* to = bitmap.rgba.data();
        // Swaps blue and red, and makes each pixel opaque since JPEG carries no alpha: 10 20 30 00
        // becomes 30 20 10 ff.
        for (std::size_t i = 0; i < pixels; ++i, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 0xff;
        }
        // A window's pixels as JPEG: a tenth of their raw size or less, for a few milliseconds' work.
        std::optional<std::vector<std::uint8_t>> jpeg = images::encodeJPEG(bitmap, mirrorQuality);
        if (!jpeg) return std::nullopt;
        std::string message = frameHeader(key, FrameFormat::jpeg, picture->width, picture->height);
        message.append(jpeg->begin(), jpeg->end());
        return message;
    }
    return std::nullopt;
}

void fitStream(ui::NativeView& view, ui::Size size) {
    // Beyond any screen: what a page says is not taken on trust.
    constexpr double largest = 16384;
    // Written as a negated "all in range" so that NaN, which fails every comparison, is turned
    // away too.
    if (!(size.width > 0 && size.height > 0 && size.width <= largest && size.height <= largest)) return;
    // streamPointer comes through here at each event, so an unchanged size must not set the frame
    // again.
    if (view.frame().size == size) return;
    view.setFrame({view.frame().origin, size});
}

bool streamPointer(ui::NativeView& view, const StreamPointer& pointer) {
    using Kind = StreamPointer::Kind;
    // Comes before the event so that its point falls in a view of the size the page measured it
    // in. A size out of range is ignored, and the event still goes out at the view's present size.
    fitStream(view, pointer.size);
    // A click count the page left out arrives as 0 and is raised to 1.
    const ui::MouseEvent event{pointer.at, std::max(1, pointer.clicks)};
    if (auto* page = dynamic_cast<web::WebPageView*>(&view)) {
        // The page takes the main button; the others stay in the browser.
        switch (pointer.kind) {
        case Kind::down:
            if (pointer.button == 0) page->mouseDown(event);
            break;
        case Kind::up:
            if (pointer.button == 0) page->mouseUp(event);
            break;
        case Kind::move: page->mouseMoved(event); break;
        case Kind::wheel: page->scrollWheel(pointer.at, pointer.deltaX, pointer.deltaY); break;
        }
        return true;
    }
    if (auto* mirror = dynamic_cast<MirrorView*>(&view)) {
        switch (pointer.kind) {
        case Kind::down:
            // Button 2 is the secondary one; 1 and any other number go out as the "other" button,
            // without the number itself.
            if (pointer.button == 0) mirror->mouseDown(event);
            else if (pointer.button == 2) mirror->rightMouseDown(event);
            else mirror->otherMouseDown(event);
            break;
        case Kind::up:
            if (pointer.button == 0) mirror->mouseUp(event);
            else if (pointer.button == 2) mirror->rightMouseUp(event);
            else mirror->otherMouseUp(event);
            break;
        case Kind::move: mirror->mouseMoved(event); break;
        case Kind::wheel: {
            // Whole notches, a notch being about a hundred of the browser's pixels; up is positive.
            auto notches = [](double delta) {
                if (delta == 0) return 0.0;
                const double turned = std::round(-delta / 100);
                // A scroll too small to round to a notch still counts as one, so slow scrolling is
                // not lost: 30 rounds to zero and gives -1, -4 gives 1. Larger ones round, halves
                // away from zero: 120 gives -1, 250 gives -3.
                return turned != 0 ? turned : (delta < 0 ? 1.0 : -1.0);
            };
            mirror->scrollWheel(pointer.at, notches(pointer.deltaX), notches(pointer.deltaY));
            break;
        }
        }
        return true;
    }
    return false;
}

bool streamKey(ui::NativeView& view, const std::string& name, const std::string& code, const std::string& text, bool down) {
    if (auto* page = dynamic_cast<web::WebPageView*>(&view)) {
        // A page hears of presses only; a release does nothing here but still counts as handled.
        if (down) page->keyDown(name, text);
        return true;
    }
    if (auto* mirror = dynamic_cast<MirrorView*>(&view)) {
        // A key with no symbol is dropped, yet the answer stays true, since false means that the
        // view does not stream.
        if (std::optional<std::string> symbol = mirrorKeySymbol(name, code)) {
            if (down) mirror->keyDown(*symbol);
            else mirror->keyUp(*symbol);
        }
        return true;
    }
    return false;
}

}  // namespace vexo::host
