#pragma once

// The header states of the details plug-in's two sidebar sections, read from the model each time
// the host draws them: "Thread" counts the open tasks and offers "Copy Reference"; "Changes"
// counts the files the thread touched, else the entries of its folder's git state. Main thread.

#include "Kit/SidebarSection.h"

#include <optional>

namespace vexo::dossier {

class DetailsModel;

// Nothing while no thread is shown. The badge counts tasks whose status is not exactly "completed",
// and only when the snapshot has a summary; the action copies the reference captured now.
std::optional<SidebarSectionState> detailsState(const DetailsModel& model);
// Nothing while no thread is shown, or when neither touched files nor git entries are counted.
std::optional<SidebarSectionState> changesState(const DetailsModel& model);

}  // namespace vexo::dossier
