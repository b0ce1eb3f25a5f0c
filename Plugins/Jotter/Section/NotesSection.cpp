// The notes section's editor, placeholder and status line.

#include "Section/NotesSection.h"

#include "Section/NotesSectionModel.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

#include "UI/Environment.h"
#include "UI/Views.h"

#include <string>
#include <utility>
#include <vector>

namespace jotter {

using namespace vexo::ui;

// Builds the section's rows from the model: an editor, and a status line when there is a status.
// Text goes both ways through a binding, whose getter reads the model and whose setter calls
// setText(), which stores the edit and schedules its save. Without a live model the result is an
// empty view.
View NotesSection::body() const {
    std::shared_ptr<NotesSectionModel> shown = model.lock();
    if (!shown) return View();
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const double size = a.type.body.size - 0.5;

    // The binding's closures capture this and not `shown`, so a binding that outlives body() does
    // not keep the model alive; once the model is gone, reads give the empty text and edits are
    // dropped.
    std::weak_ptr<NotesSectionModel> weak = shown;
    Binding<std::string> text(
        [weak] {
            auto read = weak.lock();
            return read ? read->text().get() : std::string();
        },
                              [weak](std::string changed) {
                                  if (auto edited = weak.lock()) edited->setText(std::move(changed));
                              });
    // Laid over the editor, so it takes no hits: a click on the words must reach the text below.
    View placeholder = shown->text().get().empty() ? Text("Notes for this thread")
                                                         .font(Font::system(size))
                                                         .foreground(a.colors.tertiaryText)
                                                         .padding(Edges::leading, 5)
                                                         .allowsHitTesting(false)
                                                   : View();
    std::vector<View> rows{TextEditor(text)
                               .font(Font::system(size, FontWeight::regular, Font::Design::monospaced))
                               .overlay(std::move(placeholder), Alignment::topLeading())
                               .frame({.minHeight = 90, .maxHeight = 260, .alignment = Alignment::topLeading()})
                               .accessibilityLabel("Notes")};
    if (const std::optional<std::string>& status = shown->status().get())
        rows.push_back(Text(*status).font(Font::system(a.type.small.size)).foreground(a.colors.secondaryText));
    return VStack({.alignment = HAlign::leading, .spacing = 4}, std::move(rows));
}

}  // namespace jotter
