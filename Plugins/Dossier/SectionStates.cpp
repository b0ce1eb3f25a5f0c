// The header states of the "Thread" and "Changes" sections.

#include "SectionStates.h"

#include "DetailsModel.h"

#include <algorithm>

namespace vexo::dossier {

std::optional<SidebarSectionState> detailsState(const DetailsModel& model) {
    if (!model.shown().get()) return std::nullopt;
    SidebarSectionState state;
    // Without a summary the badge stays unset, which differs from 0: a summary whose tasks are all
    // completed sets 0. Two completed tasks and one with any other status give 1.
    if (const std::optional<Transcript>& detail = model.snapshot().get().detail)
        state.badge = std::ranges::count_if(detail->tasks, [](const Transcript::Task& task) {
            return task.status != "completed";
        });
    if (std::optional<std::string> reference = model.reference())
        state.action = SidebarSectionAction{"Copy Reference", "doc.on.doc",
                                            [text = std::move(*reference)] { DetailsModel::copy(text); }};
    return state;
}

std::optional<SidebarSectionState> changesState(const DetailsModel& model) {
    if (!model.shown().get()) return std::nullopt;
    // Touched files take precedence and the two sources are never added: 3 touched files and 5 git
    // entries show 3. Git is consulted only when the snapshot lists no file.
    std::int64_t count = static_cast<std::int64_t>(model.snapshot().get().files.size());
    if (count == 0) {
        const std::optional<GitStatus>& git = model.git().get();
        if (!git) return std::nullopt;
        // For example 1 staged, 2 modified, 1 untracked and 0 conflicted give 4. A sum of 0 gives
        // no state at all, not a badge of 0.
        count = git->staged + git->modified + git->untracked + git->conflicted;
        if (count < 1) return std::nullopt;
    }
    return SidebarSectionState{count, std::nullopt};
}

}  // namespace vexo::dossier
