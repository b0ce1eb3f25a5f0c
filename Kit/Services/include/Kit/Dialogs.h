#pragma once

// Modal alerts and open and save panels for plug-ins: the view layer's dialogs
// (UI/Services/Dialogs.h) shown on behalf of a scope. A dialog shown through a scope is taken away
// unanswered when the scope is disposed (its callback never runs); on a disposed scope nothing is
// shown. Panels hand over only the files and folders the person chose, as file URLs. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include "UI/Services/Dialogs.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vexo {

using ui::Alert;
using ui::AlertAnswer;
using ui::AlertStyle;
using ui::AlertTextField;
using ui::OpenPanel;
using ui::SavePanel;

// `done` receives the index of the button that ended the alert (0: the first, the default).
VEXO_EXPORT void showAlert(PluginScope& scope, Alert alert, std::function<void(std::size_t button)> done = {});
// An alert with text fields (`Alert::textFields`): `done` receives the button and the texts.
VEXO_EXPORT void showAlert(PluginScope& scope, Alert alert, std::function<void(ui::AlertAnswer)> done);
// `done` receives the chosen files or folders; none when the panel was cancelled.
VEXO_EXPORT void showOpenPanel(PluginScope& scope, OpenPanel panel, std::function<void(std::vector<URL>)> done);
// `done` receives the chosen file; nothing when the panel was cancelled.
VEXO_EXPORT void showSavePanel(PluginScope& scope, SavePanel panel, std::function<void(std::optional<URL>)> done);

}  // namespace vexo
