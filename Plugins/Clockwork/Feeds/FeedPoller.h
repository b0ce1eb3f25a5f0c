#pragma once

// The one poller of the Feed and GitHub trigger steps. Once a minute it walks the enabled
// automations, reads each step whose interval has passed, and when a read brings new items it
// fires that one trigger through the store with the items as its payload, one JSON object a line.
// It keeps per step the cursor it has read up to (in the plug-in's storage, with the settings it
// belongs to), which steps are being read or wait for their run, when each was last read, and
// which the source refused as they are set up. One read follows at most ten pages at once, and an
// item a step has run is never run again by it.
//
// Made once by the store through `maker`, held through std::shared_ptr; its timer and tasks belong
// to the plug-in's scope and hold it weakly. Main thread only; the reads run their processes and
// requests off it.

#include "Feeds/FeedSource.h"
#include "Store/Feeds.h"

#include "Kit/Forward.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::clockwork {

class AutomationStore;

class FeedPoller final : public Feeds, public std::enable_shared_from_this<FeedPoller> {
    struct Key {};

public:
    // How a step is read; the poller's own is FeedSource::read with the scope's processes.
    using Reader = std::function<rt::Task<FeedRead>(FeedSource source, std::optional<std::string> after)>;

    static FeedsMaker maker(FeedLimits limits = {});
    // Loads the cursors, starts the minute timer and the first pass 20 seconds from now.
    static std::shared_ptr<FeedPoller> make(std::shared_ptr<PluginScope> scope, std::weak_ptr<AutomationStore> store,
                                            Reader reader);
    FeedPoller(Key, std::shared_ptr<PluginScope> scope, std::weak_ptr<AutomationStore> store, Reader reader);

    // One pass over every automation.
    void tick();
    void prune(const std::set<UUID>& keeping) override;
    // The payload: each item as compact JSON with sorted keys and "/" unescaped, one a line; an
    // item that cannot be written is left out.
    static std::string lines(const std::vector<JSON>& items);

private:
    void start();
    // `page` counts the pages this read has followed, the first being 1.
    void check(const UUID& automation, const UUID& step, const FeedSource& source, int page = 1);
    std::optional<std::string> cursor(const UUID& step, const FeedSource& source) const;
    void got(FeedRead read, const UUID& automation, const UUID& step, const FeedSource& source,
             const std::optional<std::string>& sent, int page);
    // Adds the keys of items a run has taken to what the step remembers, and stores it.
    void remember(const UUID& step, const std::vector<std::string>& keys);
    void save(const std::string& cursor, const UUID& step, const FeedSource& source);
    Date now() const;

    std::shared_ptr<PluginScope> scope_;
    std::weak_ptr<AutomationStore> store_;
    Reader reader_;
    std::set<UUID> busy_;
    std::map<UUID, Date> checked_;
    std::map<UUID, std::string> refused_;
    std::map<std::string, std::string> cursors_;
    // Per step (its id's text): the keys of the items its runs took, oldest first; kept in the
    // plug-in's storage under "fired".
    std::map<std::string, std::vector<std::string>> fired_;
};

}  // namespace vexo::clockwork
