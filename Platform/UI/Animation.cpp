// Animations as data and the animation of the running withAnimation call.

#include "UI/Animation.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace vexo::ui {

namespace {
// Holds one optional animation per thread while a withAnimation body runs, so code called from
// that body can read it through currentAnimation; also renders an animation as text.
thread_local std::optional<Animation> running;
}

std::string Animation::describe() const {
    // Indexed by the curve's numeric value, so the order must follow the enum.
    static constexpr std::array<std::string_view, 5> curves{"linear", "easeIn", "easeOut", "easeInOut", "spring"};
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s %gs", std::string(curves[static_cast<std::size_t>(curve)]).c_str(),
                  duration);
    std::string text = buffer;
    if (delay > 0) {
        std::snprintf(buffer, sizeof buffer, " after %gs", delay);
        text += buffer;
    }
    if (repeatsForever) text += " forever";
    return text;
}

void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    auto previous = running;
    running = animation;
    // The destructor puts the outer animation back even when the body throws, so nested calls
    // unwind correctly.
    struct Restore {
        std::optional<Animation>& slot;
        std::optional<Animation> value;
        ~Restore() { slot = value; }
    } restore{running, previous};
    body();
}

std::optional<Animation> currentAnimation() { return running; }

}  // namespace vexo::ui
