// Animations as data and the animation of the running withAnimation call.

#include "UI/Animation.h"

namespace vexo::ui {

namespace {
thread_local std::optional<Animation> running;
}

void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    auto previous = running;
    running = animation;
    struct Restore {
        std::optional<Animation>& slot;
        std::optional<Animation> value;
        ~Restore() { slot = value; }
    } restore{running, previous};
    body();
}

std::optional<Animation> currentAnimation() { return running; }

}  // namespace vexo::ui
