// Building, saving, taking in outside changes, restyling and focus.

#include "PromptEditor.h"

#include "MarkdownStyle.h"

#include "Library/PromptStore.h"
#include "Views/LibraryState.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"
#include "Kit/MainThread.h"

#include "UI/NativeScrollView.h"
#include "UI/NativeView.h"
#include "UI/Views.h"

#include <chrono>
#include <utility>
#include <vector>

namespace cuebook {

namespace {

using namespace std::chrono_literals;

// Ties a text view to one prompt's stored body. Building loads the body and hooks up the delegate;
// from then on each edit restyles the text and restarts a delayed save, while updates bring in new
// values from outside. Both directions meet in saved_, the last body loaded or written: the text
// is written only when it differs from saved_, and an outside body is taken in only while the text
// still equals it.
constexpr auto savePause = 500ms;

// The scroll view owns its editor, and saves through it before the text view goes.
class EditorScrollView final : public vexo::ui::NativeScrollView {
public:
    std::shared_ptr<PromptEditor> editor;
    ~EditorScrollView() override {
        // A destructor's body runs before the members and the base class are destroyed, so the
        // document view can still be locked here; any later, save() would find no text and write
        // nothing.
        if (editor) editor->save();
    }
};

}  // namespace

// parent_ is declared first, so it is ready when the next initialiser reads it. Starting from the
// current focus count means that only later requests count: built at 3, the editor ignores an
// update at 3 and takes the focus at 4.
PromptEditor::PromptEditor(Key, Parent parent)
    : parent_(std::move(parent)),
      focused_(parent_.state->focusEditor.peek()),
      styledFor_(vexo::AppearanceCenter::shared().styleID()) {}

PromptEditor::~PromptEditor() { cancelPending(); }

vexo::ui::View PromptEditor::view(Parent parent) {
    return vexo::ui::Native<vexo::ui::NativeScrollView>(
        [parent](const vexo::ui::EnvironmentValues&) { return make(parent); },
        [parent](vexo::ui::NativeScrollView& scroll, const vexo::ui::EnvironmentValues&) {
            if (auto* owner = dynamic_cast<EditorScrollView*>(&scroll); owner && owner->editor)
                owner->editor->update(parent);
        });
}

std::shared_ptr<vexo::ui::NativeScrollView> PromptEditor::make(Parent parent) {
    auto scroll = std::make_shared<EditorScrollView>();
    auto text = std::make_shared<vexo::ui::EditableTextView>();
    text->isVerticallyResizable = true;
    text->drawsBackground = false;
    text->allowsUndo = true;
    text->textContainerInset = {14, 14};
    text->font = MarkdownStyle::font();
    scroll->setDocumentView(text);

    auto editor = std::make_shared<PromptEditor>(Key{}, std::move(parent));
    text->delegate = editor;
    text->setString(editor->parent_.prompt.body);
    // Until text_ is set, textDidChange returns at once, so loading the first body cannot schedule
    // a save.
    editor->text_ = text;
    editor->saved_ = editor->parent_.prompt.body;
    editor->restyle();
    // Each new editor replaces the previous one's flush, so the state flushes the editor built
    // last.
    editor->parent_.state->flush = [weak = std::weak_ptr<PromptEditor>(editor)] {
        if (auto self = weak.lock()) self->save();
    };
    scroll->editor = std::move(editor);
    return scroll;
}

void PromptEditor::restyle() {
    if (auto text = text_.lock()) MarkdownStyle::apply(*text, parent_.appearance);
}

void PromptEditor::cancelPending() {
    // The exchange empties pending_ before the cancel function runs, so it is called once at most
    // and hasPendingSave() is already false.
    if (pending_) std::exchange(pending_, nullptr)();
}

void PromptEditor::textDidChange(vexo::ui::EditableTextView&) {
    if (text_.expired()) return;
    restyle();
    // Dropping the earlier timer makes the pause count from the last edit: edits at 0 and 300 ms
    // give one save at about 800 ms.
    cancelPending();
    pending_ = vexo::MainThread::loop().after(savePause, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->save();
    });
}

void PromptEditor::save() {
    cancelPending();
    auto text = text_.lock();
    if (!text) return;
    std::string now = text->string();
    if (now == saved_) return;
    // Recorded before the write, so when the same body comes back through update() it is not taken
    // for an outside change.
    saved_ = now;
    parent_.store->write(parent_.prompt, now);
}

void PromptEditor::update(Parent parent) {
    parent_ = std::move(parent);
    auto text = text_.lock();
    if (!text) return;
    text->insertionPointColor = parent_.appearance.colors.text;
    vexo::applyVEXOSelection(*text, parent_.appearance);

    const std::string& body = parent_.prompt.body;
    // With saved_ "a" and text "a", a body "b" is loaded; with text "ab" the typing is unsaved and
    // stays.
    if (body != saved_ && text->string() == saved_) {
        saved_ = body;
        const vexo::ui::TextRange kept = text->selectedRange();
        text->setString(body);
        // The caret stays where it was when it still fits; else it stays at the end.
        if (kept.end() <= text->length()) text->setSelectedRange(kept);
        restyle();
    }

    const std::optional<std::string>& style = vexo::AppearanceCenter::shared().styleID();
    if (styledFor_ != style) {
        styledFor_ = style;
        restyle();
    }

    const std::int64_t asked = parent_.state->focusEditor.peek();
    if (focused_ != asked) {
        focused_ = asked;
        // The view is held weakly because it may be gone by the time the loop runs this.
        vexo::MainThread::loop().post([weak = text_] {
            auto text = weak.lock();
            if (!text) return;
            if (auto window = text->window()) window->makeFirstResponder(text.get());
            text->setSelectedRange({text->length(), 0});
        });
    }
}

}  // namespace cuebook
