#pragma once

// The text view inside the composer's editor (`SubmittingTextView`): a plain text view that sends
// on Return (Shift or Option with Return breaks the line; a composition takes Return itself),
// recalls the last message with Up in an empty box, asks before the default Escape, attaches pasted
// and dropped pictures (in the order they came, picture data once saved as a file on the pool) and
// writes other pasted or dropped files as mentions. It tells its editor
// when a composition step has finished and when its width changed, and takes the keyboard focus
// when it arrives in a new window. Everything it reports goes through the actions its editor sets.
// Main thread.

#include "Composer/PastedAttachments.h"

#include "UI/EditableTextView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::parley {

class SubmittingTextView : public ui::EditableTextView {
public:
    SubmittingTextView();
    ~SubmittingTextView() override;

    std::function<void()> submit;
    std::function<std::optional<std::string>()> recall;
    std::function<bool()> cancel;
    std::function<void(std::vector<std::string>)> attach;
    std::function<void()> widthChanged;
    std::function<void()> markedTextChanged;
    // Whether arriving in a new window takes the keyboard; else it waits to be asked or clicked.
    bool focusWhenShown = true;

    // Inside a composition step: the editor ignores the text changes announced meanwhile.
    bool changingMarkedText() const { return markedDepth_ > 0; }

    void keyDown(const ui::KeyEvent& event) override;
    void cancelOperation() override;
    void paste() override;
    bool performDragOperation(const ui::Pasteboard& dragged) override;
    std::vector<std::string> readablePasteboardTypes() const override;
    bool readSelection(const ui::Pasteboard& pasteboard, std::string_view type) override;
    void setMarkedText(std::string_view text, ui::TextRange selectedRange,
                       std::optional<ui::TextRange> replacementRange = std::nullopt) override;
    void unmarkText() override;
    void setFrameSize(ui::Size size) override;

protected:
    void windowChanged(const std::shared_ptr<ui::NativeWindow>& from, const std::shared_ptr<ui::NativeWindow>& to) override;

private:
    void endMarkedStep();
    // Attaches the pictures the pasteboard holds, when it holds any and the view attaches.
    bool attachPictures(const ui::Pasteboard& pasteboard);

    PastedAttachments pasted_;

    int markedDepth_ = 0;
    // The window the view was just taken out of, until the next turn of the main loop.
    std::weak_ptr<ui::NativeWindow> leaving_;
};

}  // namespace vexo::parley
