#pragma once

// The editor of one note tab: a scrollable plain text view whose whole text is the tab's saved
// state, saved on every change (lazily: the host reads the text when it needs it), with the tab named after the text's first non-empty line, the
// theme's font, colour and insets, and the scroll position and selection kept in the tab's view
// state. One per open note tab, kept alive by the tab's scope and released when that scope is
// disposed. Main thread.

#include "Kit/Forward.h"

#include "UI/EditableTextView.h"

#include <memory>
#include <string>
#include <string_view>

namespace vexo::greeter {

// The title of a note, given as the UTF-16 units its text view holds: its first line (split at
// line feeds) that is not empty, cut to its first 40 user-perceived characters; "Note" when every
// line is empty.
std::string noteTitle(std::u16string_view text);

class NoteEditor final : public ui::TextViewDelegate, public std::enable_shared_from_this<NoteEditor> {
    struct Key {};

public:
    static std::shared_ptr<NoteEditor> make(std::shared_ptr<TabContext> tab);
    NoteEditor(Key, std::shared_ptr<TabContext> tab);
    ~NoteEditor() override;

    const std::shared_ptr<TabContext> tab;
    // Its document view is the text view that holds the note.
    const std::shared_ptr<ui::NativeScrollView> scroll;

    ui::EditableTextView& textView() const;

    void textDidChange(ui::EditableTextView& view) override;
    void textViewDidChangeSelection(ui::EditableTextView& view) override;

private:
    void applyTheme(const Appearance& appearance);
    void keepSelection();
};

}  // namespace vexo::greeter
