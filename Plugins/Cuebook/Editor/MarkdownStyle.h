#pragma once

// The prompt editor's Markdown colouring: the monospaced faces and seven patterns, made once and
// shared by every editor, applied over the whole text on every change. A pattern that runs past
// its time limit is skipped for that pass; the text keeps the colouring of the rest. Main thread
// (the patterns themselves may be used from any thread).

#include "Kit/Appearance.h"

#include "UI/Font.h"
#include "UI/TextStorage.h"

#include <string_view>
#include <vector>

namespace vexo::base {
class Regex;
}
namespace vexo::ui {
class EditableTextView;
}

namespace cuebook {

class MarkdownStyle {
public:
    static const vexo::ui::Font& font();
    static const vexo::ui::Font& bold();
    // The text colour and line spacing every character starts from, also for typing.
    static vexo::ui::TextAttributes base(const vexo::Appearance& appearance);

    // The seven patterns, in the order they are applied.
    static std::vector<const vexo::base::Regex*> patterns();

    // Restyles the whole text in one batch of edits and sets the typing attributes to the base.
    static void apply(vexo::ui::EditableTextView& text, const vexo::Appearance& appearance);
    // The same over a text storage alone, given its text as UTF-8.
    static void apply(vexo::ui::TextStorage& storage, std::string_view utf8, const vexo::Appearance& appearance);
};

}  // namespace cuebook
