// The application chooser.

#include "MirrorTab/ChooseApp.h"

#include "Kit/Dialogs.h"

namespace reflector {

// Shows an open panel limited to desktop entries and reduces its list of choices to one optional
// URL: an empty list becomes nothing, otherwise the first entry is passed on.
void chooseApp(vexo::PluginScope& scope, std::function<void(std::optional<vexo::URL>)> done) {
    vexo::OpenPanel panel;
    panel.allowedTypes = {"desktop"};
    panel.directory = "/usr/share/applications";
    panel.prompt = "Open";
    panel.message = "Choose an app to open in a tab.";
    vexo::showOpenPanel(scope, std::move(panel), [done = std::move(done)](std::vector<vexo::URL> chosen) {
        if (chosen.empty()) done(std::nullopt);
        else done(chosen.front());
    });
}

}  // namespace reflector
