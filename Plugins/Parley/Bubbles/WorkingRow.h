#pragma once

// The line that says the agent is working, with the time its turn has taken ("42s", "1m 0s"),
// and the note on the page of a thread without a transcript yet: "Looking for this thread…", then
// after 4 seconds "Nothing here yet". Both redraw once a second while shown; the seconds come
// from the main loop's wall clock at each redraw. Main thread.

#include "Base/Dates.h"

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexo::parley {

// Cancels the redraw schedule it holds when the view that owns it leaves the tree.
struct SecondTicker;

struct WorkingRow {
    base::Date since;
    std::string label;  // may hold inline markdown
    ui::State<std::int64_t> tick{0};
    ui::State<std::shared_ptr<SecondTicker>> ticker{nullptr};

    ui::View body() const;

    // "42s" under a minute, else "75m 3s"; negative times count as 0.
    static std::string elapsedText(double seconds);
};

struct MissingTranscriptNote {
    bool drivable = false;
    ui::State<base::Date> since{now()};
    ui::State<std::int64_t> tick{0};
    ui::State<std::shared_ptr<SecondTicker>> ticker{nullptr};

    ui::View body() const;

    // The main loop's wall clock.
    static base::Date now();
};

}  // namespace vexo::parley
