// The new-thread page and its heading.

#include "Home/NewChatView.h"

#include "Composer/Composer.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Projects.h"

#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

std::string NewChatView::heading(const ChatStore& store, const std::optional<std::string>& folder) {
    if (!folder) return "What should we build?";
    const std::optional<Project> project = store.project(folder);
    return "What should we build in " + (project ? project->name() : lastPathComponent(*folder)) + "?";
}

View NewChatView::body() const {
    const Appearance& a = env()[vexoAppearance];
    View header = VStack({.alignment = HAlign::center, .spacing = 14},
                         {
                             Symbol("sparkle").font(Font::system(28)).foreground(a.colors.accent),
                             Text(heading(*store, folder.get()))
                                 .font(a.shell.displayTitle.withWeight(FontWeight::regular).font())
                                 .foreground(a.colors.text)
                                 .multilineTextAlignment(TextAlignment::center),
                         })
                      .padding(Edges::horizontal, 24);
    // The message composer for a new thread, its project picker bound to `folder`.
    View composer = View(Composer{.store = store, .folder = folder.binding(), .placeholder = "Do anything"})
                        .id("composer")
                        .frame({.maxWidth = 720})
                        .padding(Edges::horizontal, 24)
                        .padding(Edges::top, 30);
    // One part of the free height above the heading, two below the composer.
    return VStack({.alignment = HAlign::center, .spacing = 0},
                  {Spacer(), std::move(header), std::move(composer), Spacer(), Spacer()});
}

}  // namespace vexo::parley
