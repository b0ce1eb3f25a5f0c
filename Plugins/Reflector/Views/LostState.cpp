// The closed-window state of a window tab.

#include "Views/LostState.h"

#include "Views/StateView.h"

#include "UI/Keyboard.h"
#include "UI/Views.h"

namespace reflector {

using namespace vexo::ui;

// Builds the screen for a mirrored window that has closed, with wording and buttons that depend on
// whether its app still runs. The callbacks are moved into the buttons.
View LostState(const vexo::MirrorWindow& window, bool appRunning, std::function<void()> openApp,
               std::function<void()> chooseAnother) {
    const std::string& app = window.appName;
    std::vector<View> buttons;
    // Without a bundle id there is no Open button even when the app has quit; choosing another
    // window is then the only action offered.
    if (!appRunning && window.bundleID)
        buttons.push_back(Button("Open " + app, std::move(openApp)).keyboardShortcut(KeyboardShortcut::defaultAction()));
    buttons.push_back(Button("Choose Another Window\u2026", std::move(chooseAnother)));
    if (appRunning)
        return StateView("macwindow.badge.plus", "Waiting for " + app,
                         "The window closed. This tab shows " + app + "'s window again when it opens one.", std::move(buttons));
    return StateView("macwindow.badge.plus", app + " Isn't Running", "This tab shows " + app + "'s window again when it's open.",
                     std::move(buttons));
}

}  // namespace reflector
