#pragma once

// What a plain terminal tab is called, from what its terminal reports: the title a program set
// (an OSC title), else the program in the foreground by name ("codex"), or, while the shell is
// back at its prompt, the name of its folder ("~" for the home folder). The latest report wins.

#include "Kit/Terminal.h"

#include <optional>
#include <string>

namespace vexo::host {

class TerminalTitle {
public:
    explicit TerminalTitle(std::string folder);

    // The tab's title after the event, when it changed.
    std::optional<std::string> take(const TerminalEvent& event);

private:
    std::string folder_;
    bool shellInFront_ = true;
    std::string shown_;
};

// The last component of the folder; "~" for the home folder, "/" for the root.
std::string folderTitle(const std::string& folder);

}  // namespace vexo::host
