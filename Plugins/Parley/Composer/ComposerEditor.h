#pragma once

// The composer's text editor (`ComposerEditor`): a scroll view holding one `SubmittingTextView`,
// kept in step with the composer's text, selection and height by its `Coordinator`. The editor
// reports edits, selection changes and its measured height upward through bindings, puts text
// the composer replaced itself into the view (with the saved selection) when `revision` changes,
// takes the keyboard focus when `focus` changes and forwards the view's actions to the latest
// closures. Built afresh on every update of the composer; the coordinator and the text view live
// as long as the hosted view. Main thread.

#include "Kit/Drafts.h"

#include "UI/EditableTextView.h"
#include "UI/Font.h"
#include "UI/Color.h"
#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::parley {

class SubmittingTextView;
class ComposerEditorCoordinator;

struct ComposerEditor {
    static constexpr double defaultMaxHeight = 220;

    ui::Binding<std::string> text;
    std::int64_t revision = 0;
    ui::Binding<std::optional<Draft::Selection>> selection;
    ui::Binding<double> height;
    ui::Font font;
    ui::Color textColor;
    double maxHeight = defaultMaxHeight;
    std::int64_t focus = 0;
    // A new editor takes the keyboard unless this is false (a page whose keys belong to another section).
    bool focusWhenShown = true;
    std::function<void()> submit;
    std::function<std::optional<std::string>()> recall = [] { return std::nullopt; };
    std::function<bool()> cancel = [] { return false; };
    std::function<void(std::vector<std::string>)> attach = [](std::vector<std::string>) {};

    // The text view's delegate, one per hosted editor, living as long as the hosted view.
    using Coordinator = ComposerEditorCoordinator;

    std::shared_ptr<Coordinator> makeCoordinator() const;
    // The scroll view with its text view, wired to the coordinator.
    std::shared_ptr<ui::NativeView> makeView(const std::shared_ptr<Coordinator>& coordinator) const;
    void updateView(Coordinator& coordinator) const;

    ui::View body() const;
};

class ComposerEditorCoordinator : public ui::TextViewDelegate,
                                  public std::enable_shared_from_this<ComposerEditorCoordinator> {
public:
    explicit ComposerEditorCoordinator(ComposerEditor parent);

    ComposerEditor parent;
    std::weak_ptr<SubmittingTextView> textView;
    std::int64_t focus;
    std::int64_t revision;
    bool restoring = false;

    void textDidChange(ui::EditableTextView&) override;
    void textViewDidChangeSelection(ui::EditableTextView&) override;
    void report();
    void applyOwnerText();
    void restoreSelection();
    void measure();
};

}  // namespace vexo::parley
