#pragma once

// Opening URLs and files with the person's default applications, and showing files in the file
// manager: the view layer's opener (UI/Services/Opener.h) for plug-ins. Only http and https URLs,
// mail links and existing files are opened. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/TabInfo.h"
#include "Kit/URL.h"

#include <string>
#include <vector>

namespace vexo {

// Whether the URL was handed to its default application.
VEXO_EXPORT bool openWithDefaultApplication(const URL& url);
// Opens the URL in a tab through the openers plug-ins registered and gives true; else hands it to
// its default application and gives false, telling the person when that cannot open it either.
VEXO_EXPORT bool openInTabElseApplication(WorkspaceAccess& workspace, const URL& url, TabPlacement placement);
// Shows the files selected in the file manager, else opens the folder that holds the first;
// whether there was something to show.
VEXO_EXPORT bool revealInFileManager(const std::vector<URL>& files);
// Shows the folder selected in the file manager, when the path is absolute and names an existing
// folder (a file, a missing or a relative path shows nothing); whether there was one to show.
VEXO_EXPORT bool revealFolder(const std::string& path);

}  // namespace vexo
