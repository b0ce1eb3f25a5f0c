#pragma once

// The text area of the prompt detail: a scrolling text view over one prompt's Markdown body,
// coloured by MarkdownStyle on every change. It writes the body through the store half a second
// after typing stops, at once when the window state flushes, and when it is torn down; it takes in
// a body read from disk while nothing typed is unsaved; it restyles when the theme's style
// changes and takes the keyboard focus on the window state's requests.
//
// `PromptEditor` is the text view's delegate, one per editor: the scroll view it builds owns it
// and saves through it when it goes; the pending save and the window state's flush hold it weakly.
// Main thread.

#include "Library/Prompt.h"

#include "Kit/Appearance.h"

#include "Runtime/Off.h"
#include "UI/EditableTextView.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexo::ui {
class NativeScrollView;
}

namespace cuebook {

class LibraryState;
class PromptStore;

class PromptEditor final : public vexo::ui::TextViewDelegate, public std::enable_shared_from_this<PromptEditor> {
    struct Key {};

public:
    // What the editor is built from; handed again with every update.
    struct Parent {
        std::shared_ptr<PromptStore> store;
        std::shared_ptr<LibraryState> state;
        Prompt prompt;
        vexo::Appearance appearance;
    };

    // The editor as a view: built once per identity, updated with each new value.
    static vexo::ui::View view(Parent parent);

    // Builds the scroll view with its text view over the prompt's body; the scroll view owns the
    // editor, and the window state's flush saves through it.
    static std::shared_ptr<vexo::ui::NativeScrollView> make(Parent parent);
    PromptEditor(Key, Parent parent);
    ~PromptEditor() override;

    // Takes the new value: the theme's colours, an outside change of the body, a style change and
    // a focus request.
    void update(Parent parent);
    // Writes the text when it differs from the last text loaded or saved.
    void save();
    void textDidChange(vexo::ui::EditableTextView&) override;

    std::shared_ptr<vexo::ui::EditableTextView> textView() const { return text_.lock(); }
    bool hasPendingSave() const { return static_cast<bool>(pending_); }

private:
    void restyle();
    void cancelPending();

    Parent parent_;
    std::weak_ptr<vexo::ui::EditableTextView> text_;
    std::string saved_;
    std::int64_t focused_ = 0;
    std::optional<std::string> styledFor_;
    vexo::rt::Off pending_;
};

}  // namespace cuebook
