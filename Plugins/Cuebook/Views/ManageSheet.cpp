// The libraries sheet: the two settings panes of the plug-in, and Done.

#include "ManageSheet.h"

#include "LibraryState.h"

#include "Settings/ClonePane.h"
#include "Settings/LibrariesPane.h"

#include "UI/Keyboard.h"
#include "UI/Views.h"

namespace cuebook {

using namespace vexo::ui;

View ManageSheet::body() const {
    const std::shared_ptr<LibraryState> window = state;
    auto close = [window] { window->managing.set(false); };
    return VStack({.alignment = HAlign::leading, .spacing = 12},
                  {Text("Libraries").font(Font::system(13, FontWeight::semibold)),
                   // The pane's "Open Prompt Library" is this window: it closes the sheet.
                   View(LibrariesPane(store, close)),
                   Divider(),
                   Text("Clone a Repo").font(Font::system(13, FontWeight::semibold)),
                   View(ClonePane(store)),
                   HStack({Spacer(), Button("Done", close).keyboardShortcut(KeyboardShortcut::defaultAction())})})
        .padding(20)
        .frame({.width = 520})
        .accessibilityContainer("Libraries");
}

}  // namespace cuebook
