// Native windows' visible and key states, first responder, delegate and saved frames.

#include "UI/NativeView.h"

#include "Base/Json.h"
#include "Base/UserDefaults.h"
#include "Runtime/ObserverList.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace vexo::ui {

namespace {

// Tracks the main and the key window and runs the operations that change visibility, key state,
// first responder and frame. The registry is one static shared by all windows; it holds weak
// pointers, so a destroyed window reads as null and is not kept alive. setFrame applies, saves and
// announces a frame, and setFrameUsingName goes through it with saving switched off.
struct WindowRegistry {
    std::weak_ptr<NativeWindow> main;
    std::weak_ptr<NativeWindow> key;
};

WindowRegistry& windowRegistry() {
    static WindowRegistry registry;
    return registry;
}

// As the platform writes a saved frame: "x y width height".
std::string frameText(Rect frame) {
    auto number = [](double value) {
        std::string text = std::to_string(value);
        // std::to_string writes six decimals: 12.500000 becomes 12.5, while 1440.000000 becomes
        // "1440." and loses its point on the next line.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    };
    return number(frame.origin.x) + " " + number(frame.origin.y) + " " + number(frame.size.width) + " " +
           number(frame.size.height);
}

std::optional<Rect> frameFromText(const std::string& text) {
    double x, y, width, height;
    char rest;
    // The final %c catches leftovers: "0 0 800 600" converts 4 items and passes, "0 0 800 600 x"
    // converts 5 and is refused.
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %c", &x, &y, &width, &height, &rest) != 4) return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    return Rect{{x, y}, {width, height}};
}

}  // namespace

NativeWindow::Delegate::~Delegate() = default;

void NativeWindow::setFrame(Rect frame) {
    frame.size.width = std::max(frame.size.width, minSize.width);
    frame.size.height = std::max(frame.size.height, minSize.height);
    // Compared after the minimum is applied and before frame_ is overwritten, so a plain move
    // sends no didResize.
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (contentView_) contentView_->setFrame({{0, 0}, frame_.size});
    if (!autosaveName_.empty()) base::UserDefaults::standard().set(autosaveName_, base::Json(frameText(frame_)));
    if (resized) tell(WindowNotification::didResize);
}

bool NativeWindow::isKey() const { return windowRegistry().key.lock().get() == this; }

void NativeWindow::makeKeyAndOrderFront() {
    visible_ = true;
    std::shared_ptr<NativeWindow> previous = windowRegistry().key.lock();
    if (previous.get() == this) return;
    // Replaced before the delegate is told, so the previous window's isKey() is already false
    // inside windowDidResignKey.
    windowRegistry().key = weak_from_this();
    if (previous)
        if (auto delegate = previous->delegate_.lock()) delegate->windowDidResignKey(*previous);
}

void NativeWindow::orderOut() {
    visible_ = false;
    if (!isKey()) return;
    // Cleared before the callback for the same reason; no other window becomes key here.
    windowRegistry().key.reset();
    if (auto delegate = delegate_.lock()) delegate->windowDidResignKey(*this);
}

void NativeWindow::performClose() {
    // Keeps the window alive if the delegate drops the last owner in windowWillClose, since
    // orderOut() still has to run.
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->windowWillClose(*this);
    orderOut();
}

bool NativeWindow::makeFirstResponder(NativeView* view) {
    if (!view) {
        // Observers hear of a clearing only when a living responder was there to lose.
        const bool had = !firstResponder_.expired();
        firstResponder_.reset();
        if (had && responderObservers_) responderObservers_->fire();
        return true;
    }
    if (view->window().get() != this || !view->acceptsFirstResponder()) return false;
    // Asking again for the current responder succeeds without a second callback.
    if (firstResponder_.lock().get() == view) return true;
    firstResponder_ = view->weak_from_this();
    view->becameFirstResponder();
    if (responderObservers_) responderObservers_->fire();
    return true;
}

rt::Off NativeWindow::onFirstResponderChange(std::function<void()> observer) {
    if (!responderObservers_) responderObservers_ = std::make_unique<rt::ObserverList<>>();
    return responderObservers_->add(std::move(observer));
}

bool NativeWindow::setFrameUsingName(const std::string& name) {
    std::optional<base::Json> stored = base::UserDefaults::standard().value(name);
    const std::string* text = stored ? stored->asString() : nullptr;
    std::optional<Rect> frame = text ? frameFromText(*text) : std::nullopt;
    if (!frame) return false;
    // With the name emptied, setFrame does not write the restored frame back; the name returns
    // afterwards.
    std::string saving = std::exchange(autosaveName_, {});
    setFrame(*frame);
    autosaveName_ = std::move(saving);
    return true;
}

void NativeWindow::setFrameAutosaveName(std::string name) {
    autosaveName_ = std::move(name);
    // Overwrites whatever was stored under the name, so call setFrameUsingName first to restore a
    // frame.
    if (!autosaveName_.empty()) base::UserDefaults::standard().set(autosaveName_, base::Json(frameText(frame_)));
}

std::shared_ptr<NativeWindow> NativeWindow::mainWindow() { return windowRegistry().main.lock(); }

void NativeWindow::setMainWindow(const std::shared_ptr<NativeWindow>& window) { windowRegistry().main = window; }

std::shared_ptr<NativeWindow> NativeWindow::keyWindow() { return windowRegistry().key.lock(); }

Rect NativeWindow::screenFrame() { return {{0, 0}, {1440, 900}}; }

}  // namespace vexo::ui
