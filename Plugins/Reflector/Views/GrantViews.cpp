// The Screen Recording notice and the Accessibility bar.

#include "Views/GrantViews.h"

#include "Mirrors/MirrorServices.h"
#include "Views/StateView.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Environment.h"
#include "UI/Keyboard.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace reflector {

using namespace vexo::ui;
using vexo::MirrorGrant;

// Builds the two prompts for missing grants. The Screen Recording notice has two stages: its first
// button requests the grant and sets `asked`, after which the body offers the system settings and
// a relaunch instead. The Accessibility bar has one stage, and its button only sends the request.
// The buttons hold the services by shared pointer, so a click doesn't depend on the caller's own
// pointer.
View ScreenRecordingState::body() const {
    // The button captures these copies, not `this`, so a click doesn't need this struct to exist
    // still.
    const State<bool> flag = asked;
    const std::shared_ptr<MirrorServices> services = mirrors;
    if (!asked.get())
        return StateView("rectangle.dashed.badge.record", "Screen Recording Is Off",
                         "Showing other apps' windows here needs Screen Recording.",
                         {Button("Allow Screen Recording\u2026",
                                 [services, flag] {
                                     services->request(MirrorGrant::screenRecording);
                                     // Set whatever became of the request, whose outcome isn't
                                     // looked at here.
                                     flag.set(true);
                                 })
                              .keyboardShortcut(KeyboardShortcut::defaultAction())});
    return StateView("rectangle.dashed.badge.record", "Screen Recording Is Off",
                     "Turn it on for this app in System Settings \u25B8 Privacy & Security \u25B8 Screen & System Audio "
                     "Recording, then relaunch. Your tabs come back.",
                     {Button("Open System Settings", [services] { services->openSettings(MirrorGrant::screenRecording); }),
                      Button("Relaunch", [services] { services->relaunchApp(); })
                          .keyboardShortcut(KeyboardShortcut::defaultAction())});
}

// The bar fills the space it is given, so its height is set by whoever places it. The separator is
// an overlay along the top edge and takes no room from the row.
View AccessibilityBar(std::shared_ptr<MirrorServices> mirrors) {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    return HStack({.spacing = 8},
                  {Symbol("cursorarrow.click.badge.clock").foreground(theme.colors.warning),
                   Text("Clicks and typing reach this window once Accessibility is allowed.")
                       .font(theme.type.small.font())
                       .foreground(theme.colors.secondaryText)
                       .lineLimit(1),
                   Spacer(8),
                   Button("Allow\u2026", [mirrors] { mirrors->request(MirrorGrant::accessibility); })
                       .font(theme.type.small.font())})
        .padding(Edges::horizontal, 12)
        .frame({.maxWidth = infinity, .maxHeight = infinity})
        .background(Rectangle().fill(theme.colors.paneHeaderBackground))
        .overlay(Rectangle().fill(theme.colors.separator).frame({.height = 1}), Alignment::top());
}

}  // namespace reflector
