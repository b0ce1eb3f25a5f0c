#pragma once

// The host's search and timeline, fed by the plug-ins' providers. A search asks every search
// provider in turn, by ascending order (equal orders as registered), and gives one group per
// provider that found something. The timeline asks every timeline provider for its entries since a
// date and gives them newest first, the entries of one episode folded into one line at the date of
// its newest entry, titled by the episode's title for its count (without a title callback, by the
// newest entry's title). A provider that fails is logged and left out; the others still answer.
// The search overlay and the timeline panel of the main window show them.
//
// Held by the Host; main thread (the providers' tasks run on the main loop).

#include "Host/ContributionRegistry.h"

#include "Kit/Search.h"
#include "Kit/Timeline.h"
#include "Runtime/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

struct SearchGroup {
    std::string provider;  // the provider's qualified id
    std::string title;
    std::vector<SearchResult> results;
};

struct TimelineLine {
    std::string title;
    Date date;                           // of its newest entry
    std::optional<std::string> episode;  // the episode's key, when it folds an episode
    std::vector<TimelineEntry> entries;  // newest first
};

class HostSearch {
public:
    HostSearch(std::shared_ptr<ContributionRegistry> registry,
               std::function<void(const std::string& event, const std::string& message)> log);

    rt::Task<std::vector<SearchGroup>> search(std::string query);
    rt::Task<std::vector<TimelineLine>> timeline(Date since);

private:
    std::shared_ptr<ContributionRegistry> registry_;
    std::function<void(const std::string&, const std::string&)> log_;
};

// Folds entries into timeline lines (see above).
std::vector<TimelineLine> foldTimeline(std::vector<TimelineEntry> entries);

}  // namespace vexo::host
