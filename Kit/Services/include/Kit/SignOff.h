#pragma once

// What waits for the user across plug-ins: the shared set of threads with review cards waiting for
// an answer, and sign-offs (the announcement that an agent thread's work was signed off, with the
// accepted proof). Plug-ins reach both through their scope, so what they publish or observe ends
// with it. One shared `WaitingForYou`, made on first use, in memory only. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "Runtime/Observable.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vexo {

struct SignOff {
    std::optional<std::string> project;  // the project folder the work belongs to
    std::string thread;
    std::string agent;
    std::optional<std::string> folder;  // the folder the thread works in
    std::string proof;                  // as the announcing plug-in names it
    std::string title;
    std::optional<std::string> lane;  // the worktree the work was done in
    Date date;

    friend bool operator==(const SignOff&, const SignOff&) = default;
};

class VEXO_EXPORT WaitingForYou : public std::enable_shared_from_this<WaitingForYou> {
public:
    static std::shared_ptr<WaitingForYou> shared();
    WaitingForYou() = default;

    // Ids of the threads with review cards waiting for the user (observed). Changed only through
    // PluginScope::publishThreadsWithCards.
    const std::set<std::string>& threadsWithCards() const { return threadsWithCards_.get(); }
    rt::Observable<std::set<std::string>>& observableThreadsWithCards() { return threadsWithCards_; }

    // Calls every sign-off observer with the record, synchronously.
    void signOff(const SignOff& record);
    // The Off holds this object weakly.
    Off observeSignOffs(std::function<void(const SignOff&)> handler);

private:
    friend class PluginScope;

    rt::Observable<std::set<std::string>> threadsWithCards_;
    std::map<UUID, std::function<void(const SignOff&)>> signOffObservers_;
};

}  // namespace vexo

template <>
struct std::hash<vexo::SignOff> {
    VEXO_EXPORT std::size_t operator()(const vexo::SignOff& record) const noexcept;
};
