#pragma once

// The card the host shows while the pointer rests on an agent session tab: the thread's title,
// live status, folder, latest prompt and last activity, read from the threads model so a card on
// screen follows the thread's changes. A view value built for one hover; main thread.

#include "ThreadRecord.h"

#include "Kit/Sessions.h"

#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::strands {

class ThreadsModel;

struct SessionHoverCard {
    std::shared_ptr<ThreadsModel> model;
    std::string id;        // the thread the tab's state names
    std::string tabTitle;  // the hovered tab's title

    // The live record's activity; else the host session's (blocked is waiting, ended shows none).
    static std::optional<Activity> status(const std::optional<ThreadRecord::Live>& live,
                                          const std::optional<SessionInfo>& info);
    // "5 minutes ago", "yesterday", "now": the date relative to `now` in whole units.
    static std::string relative(Date date, Date now);

    ui::View body() const;
};

}  // namespace vexo::strands
