#pragma once

// The threads of the other agent providers (Codex CLI, Copilot CLI ...), which only the host can
// list. It watches the folders where those agents keep their thread files, asks the host whether
// changed paths concern threads, and one second after the last relevant change re-reads the
// host's thread list; a list that differs from the last one goes to `changed`. Reads never
// overlap, and it never polls. Until its first read is back its (empty) list says nothing:
// callers that answer from it wait for `firstRead`.
//
// Owned by the threads model through std::shared_ptr; main thread only.

#include "Kit/Sessions.h"

#include "Runtime/Cancellation.h"
#include "Runtime/FolderWatch.h"
#include "Runtime/Gate.h"
#include "Runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <vector>

namespace vexo::strands {

class AgentThreadSource : public std::enable_shared_from_this<AgentThreadSource> {
public:
    using Changed = std::function<void(const std::vector<AgentThread>&)>;

    AgentThreadSource(rt::MainLoop& loop, std::shared_ptr<SessionsAccess> sessions, Changed changed);
    ~AgentThreadSource();
    AgentThreadSource(const AgentThreadSource&) = delete;
    AgentThreadSource& operator=(const AgentThreadSource&) = delete;

    // Watches the host's thread roots anew and reads the list at once.
    void restart();
    // Re-reads the list one second from now.
    void refresh();
    // Ends the watch, the scheduled re-read and the read in flight.
    void stop();

    // Waits, inside a task, at most `limit` for the first read to be back (or to fail): the first
    // that no later restart or refresh asked to repeat while it ran.
    rt::detail::GateAwaiter firstRead(rt::Clock::Duration limit) { return firstRead_.wait(limit); }
    bool isSettled() const { return firstRead_.isOpen(); }

    bool isWatchingForTesting() const { return stream_ && stream_->isRunning(); }

private:
    void watch(const std::vector<URL>& roots);
    void schedule();
    void read();
    void received(std::vector<AgentThread> threads);
    // Starts the read asked for while the last one ran, if one was; whether it did.
    bool readAgain();

    rt::MainLoop& loop_;
    std::shared_ptr<SessionsAccess> sessions_;
    Changed changed_;
    std::unique_ptr<rt::FolderWatch> stream_;
    Off pending_;
    std::optional<rt::CancellationSource> reading_;
    bool again_ = false;
    std::vector<AgentThread> last_;
    rt::Gate firstRead_;
};

}  // namespace vexo::strands
