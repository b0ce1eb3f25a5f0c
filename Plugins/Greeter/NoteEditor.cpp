// The note tab's editor: the text view set up from the tab's state and the theme, saving and
// retitling on every edit, and the parts of the view state it keeps.

#include "NoteEditor.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

#include "Base/Graphemes.h"
#include "Base/Utf8Repair.h"
#include "UI/NativeScrollView.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vexo::greeter {

namespace {

constexpr std::size_t titleLength = 40;

// A range as the view state keeps it: location, then length, in UTF-16 units.
using SavedRange = std::vector<std::int64_t>;

// The note's text: the state's bytes when they are UTF-8, else nothing.
std::string noteText(const std::optional<Data>& state) {
    if (!state) return "";
    std::string_view bytes(reinterpret_cast<const char*>(state->data()), state->size());
    // Well-formed text comes back from the repair unchanged.
    return base::repairUtf8(bytes) == bytes ? std::string(bytes) : std::string();
}

// The first 40 characters of a line, converting only as much of it as they take: a character
// boundary inside a converted piece, with the character after it converted too, is one the whole
// line has as well.
std::string titleOfLine(std::u16string_view line) {
    for (std::size_t units = 256;; units *= 4) {
        if (units >= line.size()) return std::string(base::graphemePrefix(ui::utf8(line), titleLength));
        std::size_t end = units;
        if (line[end - 1] >= 0xD800 && line[end - 1] <= 0xDBFF) --end;  // a surrogate pair stays whole
        const std::string piece = ui::utf8(line.substr(0, end));
        const std::string_view cut = base::graphemePrefix(piece, titleLength);
        if (cut.size() < piece.size()) return std::string(cut);
    }
}

}  // namespace

std::string noteTitle(std::u16string_view text) {
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        if (end > start) return titleOfLine(text.substr(start, end - start));
        start = end + 1;
    }
    return "Note";
}

std::shared_ptr<NoteEditor> NoteEditor::make(std::shared_ptr<TabContext> tab) {
    auto editor = std::make_shared<NoteEditor>(Key{}, std::move(tab));
    PluginScope& scope = *editor->tab->scope();
    ui::EditableTextView& text = editor->textView();
    text.drawsBackground = false;
    text.allowsUndo = true;
    editor->applyTheme(appearance(scope));
    text.setString(noteText(editor->tab->state()));
    text.delegate = editor;
    onAppearanceChange(scope, [weak = std::weak_ptr<NoteEditor>(editor)](const Appearance& theme) {
        if (std::shared_ptr<NoteEditor> self = weak.lock()) self->applyTheme(theme);
    });
    editor->tab->restoresScroll(editor->scroll, "scroll");
    editor->keepSelection();
    return editor;
}

NoteEditor::NoteEditor(Key, std::shared_ptr<TabContext> tab)
    : tab(std::move(tab)), scroll(ui::EditableTextView::scrollableTextView()) {}

NoteEditor::~NoteEditor() = default;

ui::EditableTextView& NoteEditor::textView() const {
    return static_cast<ui::EditableTextView&>(*scroll->documentView());
}

void NoteEditor::applyTheme(const Appearance& theme) {
    ui::EditableTextView& text = textView();
    text.font = theme.type.body.font();
    text.textColor = theme.colors.text;
    text.textContainerInset = {theme.metrics.contentPaddingH, theme.metrics.contentPaddingV};
}

void NoteEditor::keepSelection() {
    std::weak_ptr<NoteEditor> weak = weak_from_this();
    tab->restorable<std::vector<SavedRange>>(
        "selection",
        [weak]() -> std::optional<std::vector<SavedRange>> {
            std::shared_ptr<NoteEditor> self = weak.lock();
            if (!self) return std::nullopt;
            const ui::TextRange range = self->textView().selectedRange();
            return std::vector<SavedRange>{{range.location, range.length}};
        },
        [weak](std::vector<SavedRange> ranges) {
            std::shared_ptr<NoteEditor> self = weak.lock();
            if (!self) return;
            ui::EditableTextView& text = self->textView();
            // The text view holds one range: the first saved one that still fits the text.
            for (const SavedRange& range : ranges) {
                if (range.size() != 2 || range[0] < 0 || range[1] < 0 || range[0] > text.length() ||
                    range[1] > text.length() - range[0])
                    continue;
                text.setSelectedRange({range[0], range[1]});
                return;
            }
        });
}

void NoteEditor::textDidChange(ui::EditableTextView& view) {
    // The host reads the bytes when it needs them, so a key in a long note converts nothing. The
    // reader keeps the text view, whose text is the state whenever it is read.
    tab->saveLazily([text = scroll->documentView()]() -> std::optional<Data> {
        const std::string bytes = static_cast<ui::EditableTextView&>(*text).string();
        return Data(bytes.begin(), bytes.end());
    });
    tab->setTitle(noteTitle(view.units()));
}

void NoteEditor::textViewDidChangeSelection(ui::EditableTextView&) {
    tab->viewStateDidChange();
}

}  // namespace vexo::greeter
