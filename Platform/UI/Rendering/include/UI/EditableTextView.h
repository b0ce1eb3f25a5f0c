#pragma once

// The editable text view: the stand-in for the platform's text view that editors host. It holds
// its text as UTF-16 code units, as the platform counts them, in a text storage that carries
// attribute runs (colours, fonts, line spacing) over it, with a selected range, text an
// input method is still composing (marked text), undo, the platform's default handling of key
// events, copy and paste through the general pasteboard and drops through a drag's pasteboard. It
// takes the keyboard focus and lays its text out in lines of its width, from which it reports the
// height its text uses. Subclasses decide on keys, pastes and drops before the default handling.
// Line ends come in as line feeds whatever the text brought ("\r\n" and a lone "\r" become "\n"),
// so its ranges count what a page's text area shows of it. Typed and inserted text carries the
// typing attributes, which follow the text before the caret as the selection moves; undo brings
// back the attributes with the text.
//
// The person's edits are announced to the delegate after they are done (`textDidChange`); so is
// `didChangeText`. Setting the text from code announces nothing. Every change of the selection,
// the program's own included, is told to the delegate. Main thread.

#include "UI/Export.h"
#include "UI/Font.h"
#include "UI/Geometry.h"
#include "UI/KeyEvent.h"
#include "UI/NativeView.h"
#include "UI/TextStorage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::ui {

class EditableTextView;
class NativeScrollView;
class Pasteboard;

class VEXO_UI_EXPORT TextViewDelegate {
public:
    virtual ~TextViewDelegate();
    virtual void textDidChange(EditableTextView&) {}
    virtual void textViewDidChangeSelection(EditableTextView&) {}
};

class VEXO_UI_EXPORT EditableTextView : public NativeView {
public:
    EditableTextView();
    ~EditableTextView() override;
    // A scroll view whose document is a new text view that grows with its text.
    static std::shared_ptr<NativeScrollView> scrollableTextView();

    std::weak_ptr<TextViewDelegate> delegate;
    // Absent: the system font of 13 points.
    std::optional<Font> font;
    std::optional<Color> textColor;
    std::optional<Color> insertionPointColor;
    bool drawsBackground = true;
    bool allowsUndo = false;
    // The view grows with its text, so the clip of a scroll view around it scrolls it.
    bool isVerticallyResizable = false;
    // Space around the text container (width on the left and right, height above and below), and
    // inside each line on the left and right.
    Size textContainerInset;
    double lineFragmentPadding = 5;

    // How selected text is drawn; the defaults are the platform's: the selection background of
    // the accent colour at 0.3, the text colour kept.
    TextAttributes selectedTextAttributes;
    // What typed and inserted text carries; a move of the selection takes the attributes of the
    // text before the caret (of a selection's first unit), unless the text is empty.
    TextAttributes typingAttributes;

    // The text with its attributes. Edits through it are drawn; a selection the text no longer
    // holds is brought inside it.
    TextStorage& textStorage() { return storage_; }
    const TextStorage& textStorage() const { return storage_; }
    // The text as UTF-8, and as the code units ranges count.
    std::string string() const;
    const std::u16string& units() const { return storage_.units(); }
    std::int64_t length() const { return storage_.length(); }
    // Replaces the whole text from code, carrying the typing attributes: marked text ends, the
    // caret goes to the end, nothing is announced as a text change.
    void setString(std::string_view utf8);
    // Announces a change of the text to the delegate.
    void didChangeText();

    TextRange selectedRange() const { return selection_; }
    // Selects the range, kept inside the text.
    void setSelectedRange(TextRange range);

    // The person's edits.
    void insertText(std::string_view utf8, std::optional<TextRange> replacementRange = std::nullopt);
    void insertNewline();
    void insertNewlineIgnoringFieldEditor();
    void deleteBackward();
    void deleteForward();
    void deleteWordBackward();
    void deleteWordForward();
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    // The caret (or, extending, the selection's moving end) to the next place; the other end of
    // a selection being extended stays where the selection began.
    enum class Place { left, right, up, down, wordLeft, wordRight, lineStart, lineEnd, textStart, textEnd };
    void move(Place place, bool extending);
    void selectAll();
    void copy() const;
    void cut();

    // Input methods: the composition shown in the text until committed or abandoned.
    bool hasMarkedText() const { return marked_.has_value(); }
    TextRange markedRange() const { return marked_.value_or(TextRange{selection_.location, 0}); }
    // Replaces the marked text (else the replacement range, else the selection) with `utf8`, which
    // stays marked; `selectedRange` is relative to it.
    virtual void setMarkedText(std::string_view utf8, TextRange selectedRange,
                               std::optional<TextRange> replacementRange = std::nullopt);
    // Commits the composition as it stands.
    virtual void unmarkText();

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undo();
    void redo();

    // The default handling of a key, as a text box on this system takes it (Command stands for
    // Control): Return and keypad Enter break the line (or commit a composition); Backspace and
    // Delete delete backwards and forwards, a word with Command; the arrows move the caret, by word
    // left and right with Command; Home and End go to the line's ends, the text's with Command; with
    // Shift these extend the selection; Page Up and Page Down go to the text's ends; Escape is the
    // cancel operation; Command with Z, Shift-Z or Y, A, C, X or V undoes, redoes, selects all,
    // copies, cuts or pastes; any other key without Command or Control types its characters.
    // Typing in one run is undone as one piece.
    void keyDown(const KeyEvent& event) override;
    // Escape; does nothing by default.
    virtual void cancelOperation();
    // Reads the general pasteboard, in the order of the readable types.
    virtual void paste();
    // Reads a drop's pasteboard the same way; whether something was taken.
    virtual bool performDragOperation(const Pasteboard& dragged);
    // File URLs, then plain text.
    virtual std::vector<std::string> readablePasteboardTypes() const;
    // File URLs insert their paths separated by spaces; plain text inserts itself.
    virtual bool readSelection(const Pasteboard& pasteboard, std::string_view type);

    bool acceptsFirstResponder() const override { return true; }
    // Cut, Copy and Delete act on a selection, Paste on readable pasteboard contents, Select All
    // always; Undo and Redo only with `allowsUndo`, else they go on to the window's history.
    std::optional<bool> validateEditCommand(EditCommand command) const override;
    void performEditCommand(EditCommand command) override;
    void becameFirstResponder() override;
    // Resizes the view in place.
    virtual void setFrameSize(Size size);

    // The height of one line: the bounding box of the font.
    double lineHeight() const;
    // The height of the text laid out in lines as wide as the view less its insets and padding (a
    // view without a width does not wrap), each line with its paragraph's line spacing below it;
    // an empty text uses one line.
    double usedHeight() const;

    // Drawn as a text area; as styled text in place when its text carries attributes or it grows
    // with its text in a scroll view.
    std::string html(const ColorTraits& traits) const override;

protected:
    void viewDidMoveToWindow() override;
    // The view was taken out of `from` (null: it was in none) and put into `to` (null: none).
    virtual void windowChanged(const std::shared_ptr<NativeWindow>& from, const std::shared_ptr<NativeWindow>& to);

private:
    struct Snapshot {
        TextStorage::Contents contents;
        TextRange selection;
    };
    void replace(TextRange range, const std::u16string& with, bool remember);
    void select(TextRange range);
    void remember();
    void removeRange(TextRange range);
    std::int64_t placeFrom(std::int64_t from, Place place) const;
    TextRange clamped(TextRange range) const;
    std::string styledHtml(const ColorTraits& traits, const std::string& style) const;

    TextStorage storage_;
    // Set while the view edits its own storage, which then keeps the selection itself.
    bool editing_ = false;
    TextRange selection_;
    // The end of the selection that stays while it is extended.
    std::int64_t anchor_ = 0;
    // Typing goes on at this caret: the next typed text joins the last undo step.
    std::optional<std::int64_t> typingAt_;
    bool joinsTyping_ = false;
    std::optional<TextRange> marked_;
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    std::weak_ptr<NativeWindow> window_;
};

// UTF-8 and UTF-16 text; ill-formed input becomes U+FFFD.
VEXO_UI_EXPORT std::u16string utf16(std::string_view utf8);
VEXO_UI_EXPORT std::string utf8(std::u16string_view units);

}  // namespace vexo::ui
