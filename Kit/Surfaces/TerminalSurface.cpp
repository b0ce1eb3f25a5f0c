// A plug-in's terminal: pass-throughs to the host's terminal and the fan-out of its events.

#include "Kit/TerminalSurface.h"

#include "Kit/PluginScope.h"
#include "UI/NativeView.h"

namespace vexo {

// Wraps the host's terminal backend and passes its events to observers. The event handler is set
// after construction because it needs a weak pointer to the finished object, and it is weak so
// that the backend does not keep the surface alive. observe() ties each handler to a plug-in
// scope, and deliver() calls those still registered.
std::shared_ptr<TerminalSurface> TerminalSurface::make(TerminalSource source, std::shared_ptr<TerminalBackend> backend) {
    auto surface = std::make_shared<TerminalSurface>(Key{}, std::move(source), std::move(backend));
    surface->backend_->setEventHandler([weak = std::weak_ptr<TerminalSurface>(surface)](const TerminalEvent& event) {
        if (auto self = weak.lock()) self->deliver(event);
    });
    return surface;
}

TerminalSurface::TerminalSurface(Key, TerminalSource source, std::shared_ptr<TerminalBackend> backend)
    : source_(std::move(source)), backend_(std::move(backend)) {}

TerminalSurface::~TerminalSurface() = default;

void TerminalSurface::focus() {
    std::shared_ptr<NativeView> view = backend_->view();
    if (!view) return;
    if (std::shared_ptr<ui::NativeWindow> window = view->window()) window->makeFirstResponder(view.get());
}

std::int64_t TerminalSurface::observe(PluginScope& scope, Handler handler) {
    // Ids only count up, so a late removal cannot hit another handler.
    std::int64_t id = ++nextHandler_;
    handlers_[id] = std::move(handler);
    // With a disposed scope the returned id no longer names a handler.
    if (scope.isDisposed()) {
        handlers_.erase(id);
        return id;
    }
    scope.onDispose([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) self->handlers_.erase(id);
    });
    return id;
}

void TerminalSurface::deliver(const TerminalEvent& event) {
    // A copy: a handler may dispose a scope, which removes handlers.
    std::map<std::int64_t, Handler> handlers = handlers_;
    // Runs in order of registration. The second lookup skips a handler that an earlier one removed
    // during this same event.
    for (auto& [id, handler] : handlers)
        if (handler && handlers_.contains(id)) handler(event);
}

}  // namespace vexo
