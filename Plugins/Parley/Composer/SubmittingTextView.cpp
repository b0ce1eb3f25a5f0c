// The composer's text view: its keys, pictures and files, compositions, width and focus.

#include "Composer/SubmittingTextView.h"

#include "Composer/Composer.h"

#include "Kit/MainThread.h"
#include "Kit/PastedImages.h"
#include "Kit/URL.h"

#include "UI/Services/Pasteboard.h"

#include <cmath>

namespace vexo::parley {

using ui::KeyCode;
using ui::ModifierFlag;

namespace {

// Decides for each key, paste, drop and composition step whether the composer's actions take it or
// ordinary text editing does. An override that does not handle its input falls through to
// EditableTextView. Pictures go to pasted_, which calls attach in the order they came, while other
// files become mention text. Composition steps are counted so that the editor hears of them only
// once they are complete, and focus on entering a window is taken a loop turn later.
std::vector<std::string> submittingFilePaths(const ui::Pasteboard& pasteboard) {
    std::vector<std::string> paths;
    for (const ui::Pasteboard::Item& item : pasteboard.items()) {
        auto url = item.find(ui::Pasteboard::fileURL);
        if (url == item.end()) continue;
        paths.push_back(URL(std::string(url->second.begin(), url->second.end())).filePath());
    }
    return paths;
}

}  // namespace

// The closure reads attach when a paste is ready, so an action set or replaced after construction
// is the one used.
SubmittingTextView::SubmittingTextView()
    : pasted_([this](std::vector<std::string> files) {
          if (attach) attach(std::move(files));
      }) {}

SubmittingTextView::~SubmittingTextView() = default;

void SubmittingTextView::keyDown(const ui::KeyEvent& event) {
    const bool returnKey = event.keyCode == KeyCode::returnKey || event.keyCode == KeyCode::keypadEnter;
    const bool lineBreak = event.holds(ModifierFlag::shift) || event.holds(ModifierFlag::option);
    // Tested before the composition check, so Shift or Option with Return breaks the line even
    // while text is marked. Plain Return during a composition passes both tests and reaches the
    // base class.
    if (returnKey && lineBreak) {
        insertNewlineIgnoringFieldEditor();
        return;
    }
    if (returnKey && !hasMarkedText()) {
        // Command or Control with Return sends as well.
        if (submit) submit();
        return;
    }
    if (event.keyCode == KeyCode::upArrow && length() == 0 && recall) {
        // Arrow keys carry the numericPad and function flags by themselves, so these are masked
        // out before asking whether a modifier is held.
        const std::uint32_t held =
            event.deviceIndependentFlags() & ~(ModifierFlag::numericPad | ModifierFlag::function);
        if (held == 0) {
            if (std::optional<std::string> text = recall(); text && !text->empty()) {
                setString(*text);
                setSelectedRange({length(), 0});
                // Announced last, when both the text and the caret at its end are in place.
                didChangeText();
                return;
            }
        }
    }
    EditableTextView::keyDown(event);
}

void SubmittingTextView::cancelOperation() {
    if (cancel && cancel()) return;
    EditableTextView::cancelOperation();
}

bool SubmittingTextView::attachPictures(const ui::Pasteboard& pasteboard) {
    if (!attach) return false;
    // Files win over data when the pasteboard yields both. False tells the caller to go on with
    // the ordinary paste or drop.
    PastedPictures pictures = PastedImages::pictures(PastedImages::contents(pasteboard));
    if (!pictures.files.empty()) pasted_.add(std::move(pictures.files));
    else if (pictures.data) pasted_.save(std::move(*pictures.data));
    else return false;
    return true;
}

void SubmittingTextView::paste() {
    if (attachPictures(ui::Pasteboard::general())) return;
    EditableTextView::paste();
}

bool SubmittingTextView::performDragOperation(const ui::Pasteboard& dragged) {
    if (attachPictures(dragged)) return true;
    return EditableTextView::performDragOperation(dragged);
}

std::vector<std::string> SubmittingTextView::readablePasteboardTypes() const {
    std::vector<std::string> types = EditableTextView::readablePasteboardTypes();
    types.emplace_back(ui::Pasteboard::png);
    types.emplace_back(ui::Pasteboard::tiff);
    return types;
}

bool SubmittingTextView::readSelection(const ui::Pasteboard& pasteboard, std::string_view type) {
    if (type == ui::Pasteboard::fileURL) {
        std::string mentions;
        for (const std::string& path : submittingFilePaths(pasteboard)) {
            // Two files give two mentions with one space between them and none at either end.
            if (!mentions.empty()) mentions += ' ';
            mentions += Composer::mention(path);
        }
        if (!mentions.empty()) {
            insertText(mentions);
            return true;
        }
    } else if ((type == ui::Pasteboard::png || type == ui::Pasteboard::tiff) && attach) {
        if (std::optional<ui::Pasteboard::Bytes> data = pasteboard.data(type); data && PastedImages::holdsPicture(*data)) {
            pasted_.save(std::move(*data));
            return true;
        }
    }
    return EditableTextView::readSelection(pasteboard, type);
}

void SubmittingTextView::setMarkedText(std::string_view text, ui::TextRange selectedRange,
                                       std::optional<ui::TextRange> replacementRange) {
    // A depth instead of a flag, because the base call may itself enter unmarkText(). The count
    // then runs 1, 2, 1, 0 and only the outer step reports.
    ++markedDepth_;
    EditableTextView::setMarkedText(text, selectedRange, replacementRange);
    endMarkedStep();
}

void SubmittingTextView::unmarkText() {
    ++markedDepth_;
    EditableTextView::unmarkText();
    endMarkedStep();
}

void SubmittingTextView::endMarkedStep() {
    // The count drops before the call because the editor's report() returns early while
    // changingMarkedText() is true.
    if (--markedDepth_ == 0 && markedTextChanged) markedTextChanged();
}

void SubmittingTextView::setFrameSize(ui::Size size) {
    const double before = frame().size.width;
    EditableTextView::setFrameSize(size);
    // Height changes alone stay silent, so growing with the text does not ask for another
    // measurement.
    if (std::abs(frame().size.width - before) > 0.5 && widthChanged) widthChanged();
}

void SubmittingTextView::windowChanged(const std::shared_ptr<ui::NativeWindow>& from,
                                       const std::shared_ptr<ui::NativeWindow>& to) {
    std::weak_ptr<SubmittingTextView> self = std::static_pointer_cast<SubmittingTextView>(shared_from_this());
    if (!to) {
        if (from) {
            // Remembered for one loop turn only. A view put back into this window within the turn
            // leaves the focus alone, while a later return counts as a new arrival.
            leaving_ = from;
            MainThread::loop().post([self] {
                if (auto view = self.lock()) view->leaving_.reset();
            });
        }
        return;
    }
    // Put back into the window it was just taken out of: the focus stays where it is.
    if (leaving_.lock() == to || !focusWhenShown) return;
    std::weak_ptr<ui::NativeWindow> window = to;
    MainThread::loop().post([self, window] {
        auto view = self.lock();
        auto target = window.lock();
        // The view may have moved on before this runs, so it takes focus only if it is still in
        // the window it entered.
        if (view && target && view->window() == target) target->makeFirstResponder(view.get());
    });
}

}  // namespace vexo::parley
