#pragma once

// The thread list shared between plug-ins: its entry `ThreadSummary`, the host's service
// `ThreadsAccess` (the list, announcements of deleted and moved threads, and the one installed
// mover) and the kit's null object `NoThreads` for hosts without a thread list. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/Sessions.h"
#include "Kit/ThreadMoveError.h"

#include "Runtime/Task.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

// One entry of the shared thread list. The kit imposes no order on a list of summaries.
struct ThreadSummary {
    std::string id;  // the agent session id's text
    std::string agent;
    std::string title;
    std::optional<std::string> folder;
    Date updated;
    std::optional<std::string> lastPrompt;
    std::optional<SessionActivity> activity;  // absent when no session runs it or nothing is known

    friend bool operator==(const ThreadSummary&, const ThreadSummary&) = default;
};

// Moves a thread (by id) to another working folder on the main thread and gives a short report for
// the log; fails with the mover's error (a ThreadMoveError for the expected refusals).
using ThreadMover = std::function<rt::Task<std::string>(std::string thread, std::string folder)>;

// The host's service that carries the shared thread list between plug-ins. The move requirements
// have kit defaults for hosts without thread moves.
class VEXO_EXPORT ThreadsAccess {
public:
    virtual ~ThreadsAccess();

    // The shared list, as the host assembles it from what plug-ins published.
    virtual std::vector<ThreadSummary> all() = 0;
    // Replaces the list that the plug-in contributes; an empty list withdraws it.
    virtual void publish(const std::vector<ThreadSummary>& threads, const std::string& plugin) = 0;
    // Tells the handler that the list changed (it reads `all` again).
    virtual Off observe(std::function<void()> handler) = 0;
    // One plug-in tells the others that threads are gone.
    virtual void announceDeleted(const std::vector<std::string>& threads) = 0;
    virtual Off observeDeleted(std::function<void(const std::vector<std::string>& threads)> handler) = 0;
    // Moves a thread through the installed mover and gives its report. Default: fails with
    // "Moving threads needs a newer VEXO.".
    virtual rt::Task<std::string> move(std::string thread, std::string folder);
    // Installs the mover; an empty one removes it. Default: does nothing.
    virtual void setMover(ThreadMover mover);
    // Tells the others a thread's new folder after a move. Default: does nothing.
    virtual void announceMoved(const std::string& thread, const std::string& folder);
    // Default: never calls the handler; the Off does nothing.
    virtual Off observeMoved(std::function<void(const std::string& thread, const std::string& folder)> handler);
};

// The stand-in for hosts that offer no thread list: nothing listed, nothing kept, moves refused.
// One shared instance for the process.
class VEXO_EXPORT NoThreads : public ThreadsAccess {
public:
    static std::shared_ptr<NoThreads> shared();
    ~NoThreads() override;

    std::vector<ThreadSummary> all() override;
    void publish(const std::vector<ThreadSummary>& threads, const std::string& plugin) override;
    Off observe(std::function<void()> handler) override;
    void announceDeleted(const std::vector<std::string>& threads) override;
    Off observeDeleted(std::function<void(const std::vector<std::string>& threads)> handler) override;
};

}  // namespace vexo

template <>
struct std::hash<vexo::ThreadSummary> {
    VEXO_EXPORT std::size_t operator()(const vexo::ThreadSummary& summary) const noexcept;
};
