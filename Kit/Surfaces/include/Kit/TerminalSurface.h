#pragma once

// A terminal a plug-in asked its scope for: the host's terminal (`TerminalBackend`) with what it
// runs, passing each of the terminal's events to any number of observers, each living as long as
// the scope it was registered in. The scope that made it closes the terminal when it is disposed.
// Held through std::shared_ptr (the backend is held strongly, the backend's event function holds
// the surface weakly); main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/Terminal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexo {

class VEXO_EXPORT TerminalSurface : public std::enable_shared_from_this<TerminalSurface> {
    struct Key {};

public:
    using Handler = std::function<void(const TerminalEvent&)>;

    // Installs the backend's event function; starts nothing.
    static std::shared_ptr<TerminalSurface> make(TerminalSource source, std::shared_ptr<TerminalBackend> backend);
    TerminalSurface(Key, TerminalSource source, std::shared_ptr<TerminalBackend> backend);
    ~TerminalSurface();
    TerminalSurface(const TerminalSurface&) = delete;
    TerminalSurface& operator=(const TerminalSurface&) = delete;

    const TerminalSource& source() const { return source_; }
    std::shared_ptr<NativeView> view() { return backend_->view(); }
    std::string title() { return backend_->title(); }
    std::optional<std::string> workingDirectory() { return backend_->workingDirectory(); }
    bool isRunning() { return backend_->isRunning(); }
    void start() { backend_->start(); }
    void send(const std::string& text) { backend_->send(text); }
    void submit(const std::string& text) { backend_->submit(text); }
    void close() { backend_->close(); }

    // Makes the view its window's first responder when it is in a window.
    void focus();
    // Adds an observer that lives as long as `scope`; nothing survives on a disposed scope. Returns
    // the observer's id: 1 for the first, never reused.
    std::int64_t observe(PluginScope& scope, Handler handler);

    std::size_t handlerCountForTesting() const { return handlers_.size(); }

private:
    void deliver(const TerminalEvent& event);

    const TerminalSource source_;
    const std::shared_ptr<TerminalBackend> backend_;
    std::map<std::int64_t, Handler> handlers_;
    std::int64_t nextHandler_ = 0;
};

}  // namespace vexo
