#pragma once

// Whether a hosting view is shown: in a window and neither it nor an ancestor hidden. Anyone may
// read and observe it; only its hosting view writes it, and only on a real change. Main thread.

#include "Runtime/Observable.h"

namespace vexo::ui {

class ViewVisibility {
public:
    bool isShown() const { return isShown_.get(); }
    // Calls `changed` after each change.
    rt::Off onChange(std::function<void()> changed) { return isShown_.onChange(std::move(changed)); }

private:
    friend class HostingView;
    rt::Observable<bool> isShown_{false};
};

}  // namespace vexo::ui
