// Effects bound to a view's place in the tree: tasks keyed by a value and reactions to a change of a
// value. Each wraps the view in a component whose state holds what it needs between evaluations.

#include "UI/View.h"

#include "UI/State.h"
#include "UI/ViewLoop.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Task.h"

#include <cstdio>
#include <memory>

namespace vexo::ui {

namespace {

// The task running for one key; cancelled when replaced or when the view's state goes.
struct RunningTask {
    std::string key;
    rt::CancellationSource source;

    explicit RunningTask(std::string key) : key(std::move(key)) {}
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;
    ~RunningTask() { source.cancel(); }
};

struct TaskView {
    View content;
    std::string key;
    std::function<rt::Task<void>()> action;
    State<std::shared_ptr<RunningTask>> running{nullptr};

    View body() const {
        const auto& current = running.get();
        if (!current || current->key != key) {
            State<std::shared_ptr<RunningTask>> runningState = running;
            detail::afterUpdate([runningState, key = key, action = action] {
                rt::MainLoop* loop = viewLoop();
                if (!loop) {
                    std::fputs("vexo ui: a view's task needs a view loop (bind one with ViewLoopBinding)\n", stderr);
                    return;
                }
                auto next = std::make_shared<RunningTask>(key);
                rt::CancellationToken token = next->source.token();
                runningState.set(std::move(next));
                // A task's own failure ends it; the view has nothing to show for it.
                rt::spawn(*loop, action(), token, [](std::exception_ptr) {});
            });
        }
        return content;
    }
};

// The value seen at the last evaluation; kept in place, so recording it redraws nothing.
struct SeenValue {
    std::shared_ptr<const void> value;
};

struct ChangeView {
    View content;
    std::shared_ptr<const void> value;
    bool (*equal)(const void*, const void*);
    std::function<void(const void*, const void*)> action;
    State<std::shared_ptr<SeenValue>> seen{std::make_shared<SeenValue>()};

    View body() const {
        SeenValue& last = *seen.get();
        if (last.value && !equal(last.value.get(), value.get()))
            detail::afterUpdate([action = action, old = last.value, now = value] { action(old.get(), now.get()); });
        last.value = value;
        return content;
    }
};

}  // namespace

View View::task(std::string key, std::function<rt::Task<void>()> action) const& {
    return View(*this).task(std::move(key), std::move(action));
}
View View::task(std::string key, std::function<rt::Task<void>()> action) && {
    return View(TaskView{std::move(*this), std::move(key), std::move(action)});
}

View View::onChangeErased(std::shared_ptr<const void> value, bool (*equal)(const void*, const void*),
                          std::function<void(const void*, const void*)> action) && {
    return View(ChangeView{std::move(*this), std::move(value), equal, std::move(action)});
}

}  // namespace vexo::ui
