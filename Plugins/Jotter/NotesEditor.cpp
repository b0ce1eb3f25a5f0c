// The notes tab's editor: reading, debounced saving, the title's status and the copy into the
// repository.

#include "NotesEditor.h"

#include "NotesFiles.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"
#include "Kit/GitCommand.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

#include "Base/FileIO.h"
#include "Base/UserFolders.h"
#include "Runtime/Background.h"
#include "UI/NativeScrollView.h"

#include <chrono>
#include <system_error>
#include <vector>

namespace jotter {

namespace {

using namespace std::chrono_literals;

// Keeps one notes file in step with a text view and copies the note into a repository on request.
// `start` loads the file; after that each edit restarts a delay, and `save` writes the whole text
// when it runs out. `pendingSave_` ties this together: it is set while an edit waits to be
// written, calling it cancels the timer, and `flush` and `discard` act only when it is set.
// Messages about the copy pass through `show` into the tab's title and leave it after a while.
constexpr auto editorSaveDelay = 500ms;
constexpr auto statusTime = 3s;
constexpr std::string_view notesTitle = "Notes";

// One selected range as the view state keeps it: [location, length] in UTF-16 units.
struct SelectedRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
};

vexo::base::Json toJSON(const SelectedRange& range) {
    return vexo::base::Json::array({vexo::base::Json(range.location), vexo::base::Json(range.length)});
}

// Accepts exactly the two-element array `toJSON` writes and throws a decoding error for any other
// shape.
void fromJSON(const vexo::base::Json& json, SelectedRange& out) {
    const vexo::base::JsonArray* pair = json.asArray();
    if (!pair) throw vexo::DecodingError::typeMismatch("an array");
    if (pair->size() != 2) throw vexo::DecodingError::dataCorrupted("a range is a location and a length");
    out.location = vexo::decodeValue<std::int64_t>((*pair)[0]);
    out.length = vexo::decodeValue<std::int64_t>((*pair)[1]);
}

// Used on git's output, which ends in a newline: for "/work\n" the last kept index is 4, so five
// characters remain. Text of nothing but white space gives an empty string, which the caller takes
// as no repository.
std::string trimmed(const std::string& text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// The set-up is a separate step because `weak_from_this` gives nothing until a shared pointer owns
// the object, so the constructor could not register the callbacks.
std::shared_ptr<NotesEditor> NotesEditor::make(std::shared_ptr<vexo::TabContext> tab, NotesState state,
                                               std::filesystem::path file, std::shared_ptr<vexo::PluginScope> scope) {
    auto editor = std::make_shared<NotesEditor>(Key{}, std::move(tab), std::move(state), std::move(file), std::move(scope));
    editor->start();
    return editor;
}

// `textView_` is taken from `scroll_`, so the class must declare `scroll_` first: members are
// initialized in declaration order.
NotesEditor::NotesEditor(Key, std::shared_ptr<vexo::TabContext> tab, NotesState state, std::filesystem::path file,
                         std::shared_ptr<vexo::PluginScope> scope)
    : scroll_(vexo::ui::EditableTextView::scrollableTextView()),
      textView_(std::static_pointer_cast<vexo::ui::EditableTextView>(scroll_->documentView())),
      tab_(std::move(tab)),
      state_(std::move(state)),
      file_(std::move(file)),
      scope_(std::move(scope)) {}

// Cancels the timer without writing. Whoever lets go of the editor calls `flush` first if the last
// edits are to be kept, as the tab's dispose handler does.
NotesEditor::~NotesEditor() {
    if (pendingSave_) pendingSave_();
}

void NotesEditor::start() {
    // The text view holds plain text only and substitutes no quotes or dashes by itself.
    textView_->drawsBackground = false;
    textView_->allowsUndo = true;
    // Loaded before the delegate is set, so filling the view cannot count as an edit and schedule
    // a save.
    textView_->setString(readNote(file_));
    textView_->delegate = weak_from_this();

    apply(vexo::appearance(*scope_));
    // The callbacks hold the editor weakly, so registering them does not keep it alive.
    std::weak_ptr<NotesEditor> weak = weak_from_this();
    vexo::onAppearanceChange(*tab_->scope(), [weak](const vexo::Appearance& appearance) {
        if (auto self = weak.lock()) self->apply(appearance);
    });

    tab_->restoresScroll(scroll_, "scroll");
    tab_->restorable<std::vector<SelectedRange>>(
        "selection",
        [weak]() -> std::optional<std::vector<SelectedRange>> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            const vexo::ui::TextRange selected = self->textView_->selectedRange();
            return std::vector<SelectedRange>{{selected.location, selected.length}};
        },
        [weak](std::vector<SelectedRange> ranges) {
            auto self = weak.lock();
            if (!self) return;
            // The text view holds one selection: the first saved range that still fits the text.
            const std::int64_t length = self->textView_->length();
            for (const SelectedRange& range : ranges) {
                // Compares with `length - range.length` because adding two saved numbers could
                // overflow. In a text of 10 units [8, 2] fits, since 8 is not above 8, and [9, 2]
                // is passed over. If no range fits, the selection stays as it is.
                if (range.location < 0 || range.length < 0 || range.location > length - range.length) continue;
                self->textView_->setSelectedRange({range.location, range.length});
                return;
            }
        });
    retitle();
}

void NotesEditor::apply(const vexo::Appearance& appearance) {
    textView_->font = appearance.type.mono.font();
    textView_->textColor = appearance.colors.text;
    textView_->insertionPointColor = appearance.colors.text;
    vexo::applyVEXOSelection(*textView_, appearance);
    const double inset = appearance.metrics.contentPaddingH;
    textView_->textContainerInset = {inset, inset};
    textView_->setNeedsDisplay();
}

// Each edit cancels the previous timer, so the file is written once typing has paused for the
// whole delay.
void NotesEditor::textDidChange(vexo::ui::EditableTextView&) {
    if (pendingSave_) pendingSave_();
    pendingSave_ = vexo::MainThread::loop().after(editorSaveDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->save();
    });
}

void NotesEditor::textViewDidChangeSelection(vexo::ui::EditableTextView&) { tab_->viewStateDidChange(); }

void NotesEditor::save() {
    // Emptied before the write, so a `flush` that follows finds nothing waiting.
    if (auto pending = std::exchange(pendingSave_, {})) pending();
    try {
        std::filesystem::create_directories(file_.parent_path());
        vexo::base::writeFileAtomically(file_, textView_->string());
    } catch (const std::exception& error) {
        // The text stays in the editor; the next change schedules another save.
        scope_->log("notes.save.failed", file_.string() + ": " + error.what());
    }
}

// A note that was opened but not edited is not written, so closing its tab leaves the file alone.
void NotesEditor::flush() {
    if (pendingSave_) save();
}

// Called before the tab of a deleted thread is closed: the `flush` on dispose then has nothing to
// write and cannot bring back the file that goes to the Trash.
void NotesEditor::discard() {
    if (auto pending = std::exchange(pendingSave_, {})) pending();
}

void NotesEditor::show(const std::string& message) {
    status_ = message;
    retitle();
    vexo::MainThread::loop().after(statusTime, [weak = weak_from_this(), message] {
        auto self = weak.lock();
        // Earlier timers are not cancelled, so one that finds a different message on show leaves
        // it for that message's own timer.
        if (!self || self->status_ != message) return;
        self->status_.reset();
        self->retitle();
    });
}

void NotesEditor::saveToRepo() {
    // Writes waiting edits to the notes file first, so it and the exported copy hold the same
    // text.
    flush();
    std::string text = textView_->string();
    if (!state_.folder) {
        scope_->beep();
        show("not in a git repo");
        return;
    }
    scope_->task([weak = weak_from_this(), folder = *state_.folder, text = std::move(text)] {
        return exportToRoot(weak, folder, text);
    });
}

// Takes its arguments by value because they must outlive the caller while git runs. The editor is
// locked only after the wait, so a tab closed meanwhile ends the export quietly.
vexo::rt::Task<void> NotesEditor::exportToRoot(std::weak_ptr<NotesEditor> weak, std::string folder, std::string text) {
    auto find = [folder = std::move(folder)] { return vexo::GitCommand().output({"rev-parse", "--show-toplevel"}, folder); };
    std::optional<std::string> found = co_await vexo::rt::background(std::move(find));
    auto self = weak.lock();
    if (!self) co_return;
    // A failed command and blank output both end up as an empty root and share one answer.
    std::string root = found ? trimmed(*found) : std::string();
    if (root.empty()) {
        self->scope_->beep();
        self->show("not in a git repo");
        co_return;
    }
    self->exportText(root, text);
}

// Replaces a `notes.txt` already at the root. The beep and title tell the person of a failure,
// while the log keeps the full path and the error.
void NotesEditor::exportText(const std::string& root, const std::string& text) {
    const std::filesystem::path target = std::filesystem::path(root) / "notes.txt";
    try {
        vexo::base::writeFileAtomically(target, text);
    } catch (const std::exception& error) {
        scope_->beep();
        show("couldn't save notes.txt");
        scope_->log("notes.export.failed", target.string() + ": " + error.what());
        return;
    }
    show("saved to " + tilde(target.string()));
    scope_->log("notes.export", target.string());
}

std::string NotesEditor::tilde(const std::string& path) { return vexo::base::abbreviatingHome(path); }

// With a status the title reads like "Notes — not in a git repo"; without one it is the plain
// name.
void NotesEditor::retitle() {
    tab_->setTitle(status_ ? std::string(notesTitle) + " \u2014 " + *status_ : std::string(notesTitle));
}

}  // namespace jotter
