// The view of the pending dialog the front shows.

#include "UI/Services/PresentedDialog.h"

#include "UI/Font.h"
#include "UI/Services/AlertFields.h"
#include "UI/Services/Dialogs.h"
#include "UI/Views.h"

namespace vexo::ui {

namespace {

// Button positions double as answers: the index of a title in alertButtons is what goes to
// Dialogs::answer, so the order here must stay that of the alert. An alert that names no buttons
// still gets one "OK", answered as 0.
View alertView(std::uint64_t id, const Alert& alert) {
    std::vector<View> buttons;
    std::vector<std::string> titles = alertButtons(alert);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The action runs long after this function has returned, so it holds the id and the index
        // by value.
        View button = Button(titles[i], [id, i] { Dialogs::shared().answer(id, i); }).id(static_cast<std::int64_t>(i));
        if (i == 0) button = std::move(button).keyboardShortcut(KeyboardShortcut::defaultAction());
        buttons.push_back(std::move(button));
    }
    // The fields take the alert's id as their identity, so that a following alert starts with
    // fresh focus state instead of inheriting this one's.
    return VStack({.alignment = HAlign::leading, .spacing = 8},
                  {Text(alert.message).font(Font::system(13, FontWeight::bold)),
                   alert.informative.empty() ? View() : Text(alert.informative).font(Font::system(11)),
                   View(AlertFields(id, alert.textFields)).frame({.width = 220}).id(static_cast<std::int64_t>(id)),
                   HStack({.spacing = 8}, std::move(buttons))})
        .accessibility({.label = alert.message, .role = Role::group});
}

template <class Panel>
View panelView(std::uint64_t id, const Panel& panel, const State<std::string>& path, bool save) {
    std::string start = panel.directory ? panel.directory->string() : std::string();
    // The confirming action keeps this State by value and reads the text when pressed, not when
    // the view is built.
    State<std::string> typed = path;
    return VStack({.alignment = HAlign::leading, .spacing = 8},
                  {panel.message.empty() ? View() : Text(panel.message),
                   start.empty() ? View() : Text(start).font(Font::system(11)),
                   TextField(save ? "File" : "Path", path.binding()),
                   HStack({.spacing = 8},
                          {Button("Cancel", [id] { Dialogs::shared().cancel(id); })
                               .keyboardShortcut(KeyboardShortcut::cancelAction()),
                           Button(panel.prompt,
                                  [id, typed, save] {
                                      // Both calls may refuse the path, and the panel then stays
                                      // pending for another try. An open panel takes a list, so
                                      // the single typed path goes in as a list of one.
                                      if (save) Dialogs::shared().chooseSave(id, typed.get());
                                      else Dialogs::shared().choose(id, {typed.get()});
                                  })})})
        .accessibility({.label = panel.message.empty() ? std::nullopt : std::optional(panel.message), .role = Role::group});
}

}  // namespace

View PresentedDialog::body() const {
    std::optional<Dialogs::Pending> shown = Dialogs::shared().front();
    if (!shown) return View();
    View content;
    // The pointers from get_if point into the local copy `shown`, which outlives their use. With
    // alert and open panel ruled out, only SavePanel is left in the variant, so std::get cannot
    // throw.
    if (const auto* alert = std::get_if<Alert>(&shown->request)) content = alertView(shown->id, *alert);
    else if (const auto* open = std::get_if<OpenPanel>(&shown->request)) content = panelView(shown->id, *open, path, false);
    else content = panelView(shown->id, std::get<SavePanel>(shown->request), path, true);
    return std::move(content).padding(16).id(static_cast<std::int64_t>(shown->id));
}

}  // namespace vexo::ui
