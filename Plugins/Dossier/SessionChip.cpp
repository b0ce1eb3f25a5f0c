// The session chip: what it shows, copies and offers in its menu.

#include "SessionChip.h"

#include "DetailsModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "UI/ButtonStyle.h"
#include "UI/Views.h"

namespace vexo::dossier {

using namespace ui;

View SessionChip::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The full text is kept apart from the label: without a name the chip shows the first 8
    // characters of the id but copies all of it. An id shorter than 8 is shown whole, since substr
    // stops at the end.
    const std::string copyText = name.value_or(id);
    const std::string shown = copied.get() ? "Copied" : name ? *name : id.substr(0, 8);
    auto click = [copyText, copied = copied] {
        DetailsModel::copy(copyText);
        // With clicks at 0 ms and 1000 ms the label goes back at 1200 ms, only 200 ms after the
        // second click.
        copied.set(true);
        // Each click waits on its own; the first wait to end clears it.
        MainThread::loop().after(copiedFor, [copied] { copied.set(false); });
    };
    std::vector<View> menu;
    // Needed only with a name. The id entry below is unconditional, so the id can still be copied
    // when a click on the chip yields the name.
    if (name) menu.push_back(Button("Copy Name (" + *name + ")", [text = *name] { DetailsModel::copy(text); }));
    menu.push_back(Button("Copy Session ID", [text = id] { DetailsModel::copy(text); }));
    // The reference and the resume command are taken while the body is built and captured as text;
    // an entry is left out when the model has none.
    if (std::optional<std::string> reference = model->reference())
        menu.push_back(Button("Copy Reference", [text = *reference] { DetailsModel::copy(text); }));
    if (std::optional<std::string> command = model->resumeCommand())
        menu.push_back(Button("Copy Resume Command", [text = *command] { DetailsModel::copy(text); }));
    const FontSpec& mono = a.sidebar.monoDetail;
    return Button(std::move(click), Text(shown))
        .buttonStyle(ButtonStyle::plain())
        .font(Font::system(mono.size, FontWeight::medium, Font::Design::monospaced))
        .foreground(a.colors.secondaryText)
        .help(copyText + "\nClick to copy \u00b7 right-click for the id, a reference or the resume command")
        .accessibilityLabel("Copy session name " + copyText)
        .contextMenu(std::move(menu));
}

}  // namespace vexo::dossier
