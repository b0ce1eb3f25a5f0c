// The items of a picture file's context menu.

#include "Kit/ImageMenu.h"

#include "Kit/ImageActions.h"

#include "UI/Menus.h"
#include "UI/Views.h"

namespace vexo {

// Builds the menu's three divided groups: the opening items run callbacks supplied from outside,
// the others call ImageActions with the path. The buttons capture copies, so they don't need the
// ImageMenu value to live on.
ui::View ImageMenu::body() const {
    auto run = [](const std::function<void()>& action) {
        return [action] {
            // Calling an empty std::function throws, so an item whose callback isn't set does
            // nothing when chosen.
            if (action) action();
        };
    };
    return ui::Group({
        ui::Button("Open", run(open)),
        ui::Button("Open in New Pane", run(openInNewPane)),
        ui::Divider(),
        ui::Button("Show in File Manager", [path = path] { ImageActions::showInFinder(path); }),
        ui::Button("Quick Look", [path = path] { ImageActions::quickLook(path); }),
        ui::Divider(),
        ui::Button("Copy Image", [path = path] { ImageActions::copyImage(path); }),
        ui::Button("Copy Path", [path = path] { ImageActions::copyPath(path); }),
    });
}

}  // namespace vexo
