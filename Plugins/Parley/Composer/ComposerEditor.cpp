// The composer's editor: the hosted scroll view and text view, and the coordinator that keeps
// text, selection, height and focus in step with the composer.

#include "Composer/ComposerEditor.h"

#include "Composer/SubmittingTextView.h"

#include "Kit/MainThread.h"

#include "UI/NativeScrollView.h"
#include "UI/Views.h"

#include <cmath>

namespace vexo::parley {

namespace {

// Keeps one long-lived text view in step with an editor value that is replaced on each update.
// Edits travel up from the view's callbacks through report() to the text binding, while text
// replaced from above comes down through updateView() and applyOwnerText(). Comparing the
// coordinator's revision with its parent's tells which side wins. The restoring flag mutes the
// coordinator's callbacks while it writes to the view itself. Selection, height and focus changes
// are posted to the main loop instead of being made in place.
ui::TextRange editorRange(const Draft::Selection& selection) { return {selection.location, selection.length}; }

// The scroll view the editor hosts: its text view as wide as itself and at least as tall, and the
// coordinator kept for as long as the view lives.
class EditorScrollView : public ui::NativeScrollView {
public:
    std::shared_ptr<ComposerEditor::Coordinator> coordinator;

    // The front draws the text view inside.
    std::string html(const ui::ColorTraits& traits) const override {
        auto text = documentView();
        return "<div class=\"vx-native vx-scroll\">" + (text ? text->html(traits) : std::string()) + "</div>";
    }

protected:
    // The text view is never shorter than the frame. With an inset of 2, 30 used in a frame 60
    // high gives 60, while 300 used gives 304 and scrolls. A new width set here reaches measure()
    // through the view's widthChanged.
    void layout() override {
        NativeScrollView::layout();
        auto text = std::dynamic_pointer_cast<SubmittingTextView>(documentView());
        if (!text) return;
        const double used = text->usedHeight() + 2 * text->textContainerInset.height;
        text->setFrameSize({frame().size.width, std::max(used, frame().size.height)});
    }
};

// The editor's actions reach the closures of the coordinator's latest editor value.
void editorForward(SubmittingTextView& view, const std::shared_ptr<ComposerEditor::Coordinator>& coordinator) {
    // The view stores these closures, so they hold the coordinator weakly and look up parent when
    // called. An unset action counts as doing nothing, recalling nothing or, for cancel, not
    // handled.
    std::weak_ptr<ComposerEditor::Coordinator> weak = coordinator;
    view.submit = [weak] {
        if (auto c = weak.lock(); c && c->parent.submit) c->parent.submit();
    };
    view.recall = [weak]() -> std::optional<std::string> {
        auto c = weak.lock();
        return c && c->parent.recall ? c->parent.recall() : std::nullopt;
    };
    view.cancel = [weak] {
        auto c = weak.lock();
        return c && c->parent.cancel ? c->parent.cancel() : false;
    };
    view.attach = [weak](std::vector<std::string> paths) {
        if (auto c = weak.lock(); c && c->parent.attach) c->parent.attach(std::move(paths));
    };
}

void editorTakeFocus(const std::weak_ptr<SubmittingTextView>& weak) {
    MainThread::loop().post([weak] {
        auto view = weak.lock();
        if (!view) return;
        if (auto window = view->window()) window->makeFirstResponder(view.get());
    });
}

}  // namespace

// The parameter has been moved from by the time the counters are read, hence this->parent, which
// is declared before them and so initialised first. Starting at the current counters keeps the
// first update from replacing text or taking focus.
ComposerEditorCoordinator::ComposerEditorCoordinator(ComposerEditor parent)
    : parent(std::move(parent)), focus(this->parent.focus), revision(this->parent.revision) {}

std::shared_ptr<ComposerEditor::Coordinator> ComposerEditor::makeCoordinator() const {
    return std::make_shared<Coordinator>(*this);
}

std::shared_ptr<ui::NativeView> ComposerEditor::makeView(const std::shared_ptr<Coordinator>& coordinator) const {
    auto scroll = std::make_shared<EditorScrollView>();
    scroll->coordinator = coordinator;
    auto view = std::make_shared<SubmittingTextView>();
    view->delegate = coordinator;
    view->allowsUndo = true;
    view->drawsBackground = false;
    view->textContainerInset = {0, 2};
    view->lineFragmentPadding = 5;
    view->font = font;
    view->textColor = textColor;
    view->insertionPointColor = textColor;
    view->setString(text.get());
    view->focusWhenShown = focusWhenShown;
    editorForward(*view, coordinator);
    std::weak_ptr<Coordinator> weak = coordinator;
    // report() ignores changes announced inside a composition step, so this call brings the text
    // up to date once the step ends.
    view->markedTextChanged = [weak] {
        if (auto c = weak.lock()) c->report();
    };
    view->widthChanged = [weak] {
        if (auto c = weak.lock()) c->measure();
    };
    scroll->setDocumentView(view);
    // restoreSelection() finds the view through this pointer and would return without effect if
    // called earlier.
    coordinator->textView = view;
    coordinator->restoreSelection();
    std::weak_ptr<SubmittingTextView> weakView = view;
    // The view is in no window while it is being built, so focus and the first measurement wait
    // for a later turn of the loop.
    MainThread::loop().post([weakView, weak] {
        auto shown = weakView.lock();
        if (!shown) return;
        if (auto window = shown->window(); window && shown->focusWhenShown) window->makeFirstResponder(shown.get());
        if (auto c = weak.lock()) c->measure();
    });
    return scroll;
}

void ComposerEditor::updateView(Coordinator& coordinator) const {
    // Comes first because the coordinator's methods and the forwarded actions all read parent.
    coordinator.parent = *this;
    auto view = coordinator.textView.lock();
    if (!view) return;
    coordinator.applyOwnerText();
    if (view->font != font) {
        view->font = font;
        coordinator.measure();
    }
    view->textColor = textColor;
    view->insertionPointColor = textColor;
    editorForward(*view, coordinator.shared_from_this());
    // A differing number is a request for focus. Going from 3 to 4 asks once, and later updates
    // that still carry 4 leave the focus alone.
    if (focus != coordinator.focus) {
        coordinator.focus = focus;
        editorTakeFocus(view);
    }
}

ui::View ComposerEditor::body() const {
    const ComposerEditor editor = *this;
    return ui::Native<EditorScrollView>(
        [editor](const ui::EnvironmentValues&) {
            auto coordinator = editor.makeCoordinator();
            return std::static_pointer_cast<EditorScrollView>(editor.makeView(coordinator));
        },
        [editor](EditorScrollView& view, const ui::EnvironmentValues&) {
            if (view.coordinator) editor.updateView(*view.coordinator);
        });
}

void ComposerEditor::Coordinator::textDidChange(ui::EditableTextView&) { report(); }

void ComposerEditor::Coordinator::report() {
    auto view = textView.lock();
    // Changes the coordinator makes itself and unfinished composition steps are not the user's
    // edits, so neither is written to the binding.
    if (!view || restoring || view->changingMarkedText()) return;
    if (revision == parent.revision) {
        std::string typed = view->string();
        if (typed != parent.text.get()) parent.text.set(std::move(typed));
        measure();
        return;
    }
    // The composer replaced the text since: its text wins over the edit.
    applyOwnerText();
}

void ComposerEditor::Coordinator::applyOwnerText() {
    auto view = textView.lock();
    // During a composition the revision stays behind on purpose. With 4 here and 5 in the parent,
    // the mismatch remains until the step ends with no marked text, when markedTextChanged leads
    // through report() back here.
    if (!view || revision == parent.revision || view->hasMarkedText() || view->changingMarkedText()) return;
    revision = parent.revision;
    const std::string wanted = parent.text.get();
    if (view->string() != wanted) {
        restoring = true;
        view->setString(wanted);
        restoring = false;
        measure();
    }
    restoreSelection();
}

// The saved range may not fit the present text, so it is clamped. For length 10, {8, 5} becomes
// {8, 2} and {20, 3} becomes {10, 0}. With nothing saved the caret goes to the end.
void ComposerEditor::Coordinator::restoreSelection() {
    auto view = textView.lock();
    if (!view) return;
    const std::int64_t length = view->length();
    const std::optional<Draft::Selection> saved = parent.selection.get();
    const ui::TextRange wanted = saved ? editorRange(*saved) : ui::TextRange{length, 0};
    const std::int64_t location = std::min(std::max<std::int64_t>(wanted.location, 0), length);
    const std::int64_t size = std::min(std::max<std::int64_t>(wanted.length, 0), length - location);
    restoring = true;
    view->setSelectedRange({location, size});
    restoring = false;
}

void ComposerEditor::Coordinator::textViewDidChangeSelection(ui::EditableTextView& view) {
    if (restoring) return;
    const ui::TextRange range = view.selectedRange();
    const Draft::Selection now{range.location, range.length};
    if (parent.selection.get() == now) return;
    std::weak_ptr<ComposerEditorCoordinator> weak = weak_from_this();
    // The binding may change before this runs, so the value is compared again, and nothing is
    // written if the coordinator has gone.
    MainThread::loop().post([weak, now] {
        auto self = weak.lock();
        if (self && self->parent.selection.get() != now) self->parent.selection.set(now);
    });
}

void ComposerEditor::Coordinator::measure() {
    auto view = textView.lock();
    if (!view) return;
    const double used = view->usedHeight();
    const double inset = view->textContainerInset.height;
    const double minimum = std::ceil(view->lineHeight()) + 4;
    const double content = std::ceil(used + 2 * inset);
    // The maximum is applied last and so wins even over the one-line minimum. With a line height
    // of 16.3 the minimum is 21, and content of 404 is cut to a maximum of 220.
    const double value = std::min(std::max(minimum, content), parent.maxHeight);
    // Differences of up to half a point are dropped, so rounding cannot keep height updates and
    // layout answering each other.
    if (std::abs(value - parent.height.get()) <= 0.5) return;
    ui::Binding<double> height = parent.height;
    MainThread::loop().post([height, value] { height.set(value); });
}

}  // namespace vexo::parley
