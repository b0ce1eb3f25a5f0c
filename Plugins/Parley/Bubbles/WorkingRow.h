#pragma once

// The line that says the agent is working, with the time its turn has taken ("42s", "1m 0s"),
// and the note on the page of a thread without a transcript yet: "Looking for this thread…", then
// after 4 seconds "Nothing here yet". Both redraw once a second while shown, on the view layer's
// periodic schedule; the seconds are those of each entry of the schedule. Main thread.

#include "Base/Dates.h"

#include "UI/Periodic.h"
#include "UI/State.h"
#include "UI/View.h"

#include <string>

namespace vexo::parley {

class Chat;

struct WorkingRow {
    base::Date since;
    std::string label;  // may hold inline markdown
    // When the row was built: its redraw schedule starts then.
    ui::State<base::Date> built{ui::viewNow()};

    ui::View body() const;

    // "42s" under a minute, else "75m 3s"; negative times count as 0.
    static std::string elapsedText(double seconds);
    // The row of a thread's current turn: from its start, else from the last pending message's
    // send, else from now; labelled with what the agent is doing ("Starting…", the running tool's
    // line, "Thinking…", else "Working…").
    static WorkingRow of(const Chat& chat);
    static std::string nowLabel(const Chat& chat);
};

struct MissingTranscriptNote {
    bool drivable = false;
    ui::State<base::Date> since{ui::viewNow()};

    ui::View body() const;
};

}  // namespace vexo::parley
