#pragma once

// The prompt harvester: it follows the host's session list and, while an agent session is blocked,
// reads its terminal screen once a second, recognises the prompt, enriches it from the agent's
// transcript and adds one screen card per distinct prompt; when the session moves on, its screen
// cards turn stale. Held through std::shared_ptr by the plug-in; its poll loops hold it weakly.
// Main thread.

#include "Kit/Sessions.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Task.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::transcripts {
struct ScreenPrompt;
}

namespace vexo::critique {

class CardStore;

class Harvester : public std::enable_shared_from_this<Harvester> {
public:
    explicit Harvester(std::shared_ptr<CardStore> store);

    static std::string signature(const transcripts::ScreenPrompt& prompt);

    void update(const std::vector<SessionInfo>& sessions);
    // Ends every poll loop; `last` is kept.
    void stop();

    std::size_t pollCountForTesting() const { return polls_.size(); }

private:
    struct Poll {
        rt::CancellationSource cancel;
        std::uint64_t serial = 0;
    };

    void poll(const SessionInfo& session);
    void cancel(const SessionID& id);
    static rt::Task<void> loop(std::weak_ptr<Harvester> weak, SessionInfo session, std::uint64_t serial);
    void make(const SessionInfo& session, const std::optional<std::string>& kind,
              const std::optional<transcripts::ScreenPrompt>& prompt, const std::string& screen);

    std::shared_ptr<CardStore> store_;
    std::map<SessionID, SessionActivity> last_;
    std::map<SessionID, Poll> polls_;
    std::uint64_t serials_ = 0;
};

}  // namespace vexo::critique
