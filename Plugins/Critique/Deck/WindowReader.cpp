// The window probe.

#include "Deck/WindowReader.h"

#include "UI/Views.h"

namespace vexo::critique {

// Leaving a window reports an empty pointer too. An empty `found` is skipped, as calling it would
// throw.
void WindowReader::Probe::viewDidMoveToWindow() {
    if (found) found(window());
}

ui::View WindowReader::body() const {
    return ui::Native<Probe>([found = found](const ui::EnvironmentValues&) {
                                 auto probe = std::make_shared<Probe>();
                                 probe->found = found;
                                 return probe;
                             },
                             [found = found](Probe& probe, const ui::EnvironmentValues&) {
                                 // The probe can outlive the view value that made it, so each
                                 // update hands it the newest callback before reporting.
                                 probe.found = found;
                                 if (auto window = probe.window()) found(window);
                             })
        .allowsHitTesting(false);
}

}  // namespace vexo::critique
