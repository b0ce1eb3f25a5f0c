// The library rows with their menu, the two buttons and the error alert.

#include "LibrariesPane.h"

#include "Library/PromptStore.h"

#include "Kit/Dialogs.h"
#include "Kit/Opening.h"

#include "Base/TextCase.h"
#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Presentations.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace cuebook {

using namespace vexo::ui;

void LibrariesPane::startRenaming(const PromptLibrary& library) const {
    name.set(library.name);
    renaming.set(library.id);
}

void LibrariesPane::commitRename() const {
    const std::optional<vexo::UUID> id = renaming.get();
    const std::string typed = name.get();
    if (id && !vexo::base::trimHorizontalSpace(typed).empty()) {
        if (std::optional<PromptLibrary> library = store->library(*id)) {
            library->name = typed;
            store->update(*library);
        }
    }
    renaming.set(std::nullopt);
}

void LibrariesPane::addFolder() const {
    std::weak_ptr<PromptStore> weak = store;
    vexo::showOpenPanel(*store->scope(), {.canChooseFiles = false, .canChooseDirectories = true, .prompt = "Add Library"},
                        [weak](std::vector<vexo::URL> chosen) {
                            auto held = weak.lock();
                            if (held && !chosen.empty()) held->add(chosen.front().path());
                        });
}

View LibrariesPane::row(const PromptLibrary& library) const {
    const LibrariesPane self = *this;
    const std::shared_ptr<PromptStore> held = store;
    const vexo::UUID id = library.id;
    View title = renaming.get() == library.id
                     ? TextField("Name", name.binding())
                           .onSubmit([self] { self.commitRename(); })
                           .onExitCommand([self] { self.renaming.set(std::nullopt); })
                           .accessibilityLabel("Name")
                     : Text(library.name).onTapGesture([self, library] { self.startRenaming(library); }, 2);
    const std::string folder = library.folder().string();
    return HStack({.spacing = 8},
                  {Symbol("books.vertical").foreground(Color::system(SystemColor::secondaryLabel)).frame({.width = 18}),
                   VStack({.alignment = HAlign::leading, .spacing = 1},
                          {std::move(title), Text(library.remote.value_or(library.path))
                                                 .font(Font::system(10))
                                                 .foreground(Color::system(SystemColor::secondaryLabel))
                                                 .lineLimit(1)
                                                 .truncationMode(TruncationMode::middle)}),
                   Spacer(),
                   Menu("Library", Symbol("ellipsis"),
                        {Button("Rename", [self, library] { self.startRenaming(library); }),
                         Button("Reveal in File Manager",
                                [folder] { vexo::openWithDefaultApplication(vexo::URL::fileURL(folder)); }),
                         Divider(), Button("Remove", [held, id] { held->remove(id); })})
                       .fixedSize()})
        .id(id.toString());
}

View LibrariesPane::body() const {
    const LibrariesPane self = *this;
    const std::shared_ptr<PromptStore> held = store;
    std::vector<View> content{
        Text("A library is a folder of Markdown prompts; its folders are the sections. One that's a git repo can be "
             "pulled, committed and pushed from the library. A library's global/AGENTS.md can be installed as every "
             "agent's global instructions.")
            .font(Font::system(12))
            .foreground(Color::system(SystemColor::secondaryLabel)),
    };
    for (const PromptLibrary& library : store->libraries.get()) content.push_back(row(library));
    content.push_back(HStack({Button("Add Folder\u2026", [self] { self.addFolder(); }), Spacer(),
                              Button("Open Prompt Library", [open = open] { open(); })}));
    const std::optional<std::string>& error = store->error.get();
    return alert(VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(content)),
                 Binding<bool>([held] { return held->error.get().has_value(); },
                               [held](bool shown) {
                                   if (!shown) held->error.set(std::nullopt);
                               }),
                 "Couldn't do that", error.value_or(""));
}

}  // namespace cuebook
