// Asking the search and timeline providers, and folding the timeline's episodes.

#include "Host/HostSearch.h"

#include <algorithm>
#include <map>

namespace vexo::host {

namespace {

// Asks the registered providers one after another and turns their answers into search groups or
// timeline lines. A provider that fails is logged and passed over, while cancellation ends the
// whole request. Timeline entries are gathered from all providers before foldTimeline sorts them
// and joins those of one episode, since an episode may span providers.
rt::Task<std::vector<SearchResult>> askSearch(ContributionRegistry::EntryRef entry, std::string query) {
    // The query lives in this coroutine's frame until the provider is done, so a provider task
    // that keeps a reference to it stays valid.
    rt::Task<std::vector<SearchResult>> asking = entry->contribution.as<Contribution::SearchProvider>()->search(query);
    co_return co_await std::move(asking);
}

rt::Task<std::vector<TimelineEntry>> askTimeline(ContributionRegistry::EntryRef entry, Date since) {
    rt::Task<std::vector<TimelineEntry>> asking = entry->contribution.as<Contribution::TimelineProvider>()->entries(since);
    co_return co_await std::move(asking);
}

}  // namespace

HostSearch::HostSearch(std::shared_ptr<ContributionRegistry> registry,
                       std::function<void(const std::string&, const std::string&)> log)
    : registry_(std::move(registry)), log_(std::move(log)) {}

rt::Task<std::vector<SearchGroup>> HostSearch::search(std::string query) {
    // This list is taken before the first wait, so providers registered during the search are not
    // asked.
    std::vector<ContributionRegistry::EntryRef> providers = registry_->ofKind(ContributionKind::searchProviders);
    std::ranges::stable_sort(providers, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::SearchProvider>()->order <
               b->contribution.template as<Contribution::SearchProvider>()->order;
    });
    std::vector<SearchGroup> groups;
    for (const ContributionRegistry::EntryRef& entry : providers) {
        const auto* provider = entry->contribution.as<Contribution::SearchProvider>();
        std::vector<SearchResult> results;
        try {
            rt::Task<std::vector<SearchResult>> asking = askSearch(entry, query);
            results = co_await std::move(asking);
        } catch (const rt::CancelledError&) {
            // Rethrown ahead of the general handler, so a cancelled search is not logged as one
            // provider's failure and carried on.
            throw;
        } catch (const std::exception& error) {
            log_("search.failed", provider->id + ": " + error.what());
            continue;
        }
        if (!results.empty()) groups.push_back({provider->id, provider->title, std::move(results)});
    }
    co_return groups;
}

rt::Task<std::vector<TimelineLine>> HostSearch::timeline(Date since) {
    std::vector<TimelineEntry> entries;
    for (const ContributionRegistry::EntryRef& entry : registry_->ofKind(ContributionKind::timelineProviders)) {
        try {
            rt::Task<std::vector<TimelineEntry>> asking = askTimeline(entry, since);
            std::vector<TimelineEntry> given = co_await std::move(asking);
            // Reached only with a complete answer: a provider that throws adds no entries.
            for (TimelineEntry& item : given) entries.push_back(std::move(item));
        } catch (const rt::CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            log_("timeline.failed", entry->contribution.id() + ": " + error.what());
        }
    }
    co_return foldTimeline(std::move(entries));
}

std::vector<TimelineLine> foldTimeline(std::vector<TimelineEntry> entries) {
    // Newest first, with equal dates kept in provider order. The folding below relies on this: the
    // first entry to open a line is its newest.
    std::ranges::stable_sort(entries, [](const TimelineEntry& a, const TimelineEntry& b) { return a.date > b.date; });
    std::vector<TimelineLine> lines;
    // Holds indexes, not pointers, because lines may move its elements as it grows.
    std::map<std::string, std::size_t> episodes;  // key to its line
    for (TimelineEntry& entry : entries) {
        if (entry.episode) {
            auto found = episodes.find(entry.episode->key);
            if (found != episodes.end()) {
                lines[found->second].entries.push_back(std::move(entry));
                continue;
            }
            episodes.emplace(entry.episode->key, lines.size());
        }
        TimelineLine line;
        // Date and title are copied before the entry is moved into the line further down.
        line.date = entry.date;
        line.title = entry.title;
        if (entry.episode) line.episode = entry.episode->key;
        line.entries.push_back(std::move(entry));
        lines.push_back(std::move(line));
    }
    // A second pass, because a title is made from the episode's full count, known only once every
    // entry is placed. Only the first title function found is tried, even if it throws.
    for (TimelineLine& line : lines) {
        if (!line.episode) continue;
        // The first entry that names the episode's title gives it.
        for (const TimelineEntry& entry : line.entries)
            if (entry.episode && entry.episode->title) {
                try {
                    line.title = entry.episode->title(static_cast<std::int64_t>(line.entries.size()));
                } catch (const std::exception&) {
                    // The newest entry's title stands in for a title that could not be made.
                }
                break;
            }
    }
    return lines;
}

}  // namespace vexo::host
